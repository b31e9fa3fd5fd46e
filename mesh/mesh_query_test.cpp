#include "mesh/mesh_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Mesh {
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
};

// cols x rows cells of the given size, each split along its rising diagonal
// into (v00, v10, v11) and (v00, v11, v01); vertex r * (cols + 1) + c sits at
// (c, r) * size. Interior vertices are moved by up to `jitter` cells, which
// keeps every triangle positive for jitter below 0.25.
Mesh GridMesh(int cols, int rows, double size = 1.0, double jitter = 0.0, uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> j(-jitter, jitter);
    Mesh m;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const bool inner = r > 0 && r < rows && c > 0 && c < cols;
            m.vertices.push_back(float((c + (inner ? j(rng) : 0.0)) * size));
            m.vertices.push_back(float((r + (inner ? j(rng) : 0.0)) * size));
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int v00 = r * (cols + 1) + c, v10 = v00 + 1, v01 = v00 + cols + 1, v11 = v01 + 1;
            m.triangles.insert(m.triangles.end(), {v00, v10, v11, v00, v11, v01});
        }
    return m;
}

// [LocatePointInMesh]

struct LocateCase {
    const char* name;
    double x, y;
    int32_t triangle;
    float b0, b1, b2;
};

TEST(LocatePointInMesh, TableOnTwoByTwoGrid)
{
    // Triangle 0 is (0,0) (1,0) (1,1), triangle 1 (0,0) (1,1) (0,1), triangle
    // 3 (1,0) (2,1) (1,1); vertex (1,1) belongs to triangles 0, 1, 3, 4, 6.
    const Mesh m = GridMesh(2, 2);
    const LocateCase cases[] = {
        {"interior", 0.75, 0.25, 0, 0.25f, 0.5f, 0.25f},
        {"diagonal_shared_by_0_and_1", 0.5, 0.5, 0, 0.5f, 0.0f, 0.5f},
        {"column_edge_shared_by_0_and_3", 1.0, 0.5, 0, 0.0f, 0.5f, 0.5f},
        {"vertex_of_five_triangles", 1.0, 1.0, 0, 0.0f, 0.0f, 1.0f},
        {"corner_vertex", 2.0, 2.0, 6, 0.0f, 0.0f, 1.0f},
        {"just_below_within_1e-9", 0.5, -5e-10, 0, 0.5f, 0.5f, 0.0f},
        {"1e-3_below", 0.5, -1e-3, -1, 0, 0, 0},
        {"1e-3_right", 2.001, 1.0, -1, 0, 0, 0},
        {"nan_x", kNaN, 1.0, -1, 0, 0, 0},
        {"nan_y", 1.0, kNaN, -1, 0, 0, 0},
        {"infinite", std::numeric_limits<double>::infinity(), 1.0, -1, 0, 0, 0},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        float b[3] = {-7.0f, -7.0f, -7.0f};
        const int32_t t = LocatePointInMesh(m.vertices, m.triangles, c.x, c.y, b);
        EXPECT_EQ(t, c.triangle);
        if (c.triangle < 0) {
            EXPECT_EQ(b[0], -7.0f);
            EXPECT_EQ(b[1], -7.0f);
            EXPECT_EQ(b[2], -7.0f);
        } else {
            EXPECT_FLOAT_EQ(b[0], c.b0);
            EXPECT_FLOAT_EQ(b[1], c.b1);
            EXPECT_FLOAT_EQ(b[2], c.b2);
            EXPECT_GE(std::min({b[0], b[1], b[2]}), 0.0f);
            EXPECT_NEAR(b[0] + b[1] + b[2], 1.0f, 1e-6f);
        }
    }
}

TEST(LocatePointInMesh, SkipsDegenerateAndMissingTriangles)
{
    const std::vector<float> vertices = {0, 0, 1, 0, 2, 0, 0, 1};
    float b[3] = {-7.0f, -7.0f, -7.0f};
    // A line of three vertices holds the point but is never chosen.
    EXPECT_EQ(LocatePointInMesh(vertices, {0, 1, 2}, 0.5, 0.0, b), -1);
    EXPECT_EQ(LocatePointInMesh(vertices, {0, 1, 2, 0, 1, 3}, 0.5, 0.0, b), 1);
    EXPECT_FLOAT_EQ(b[0], 0.5f);
    EXPECT_FLOAT_EQ(b[1], 0.5f);
    // A triangle naming a vertex that is not there is passed over.
    EXPECT_EQ(LocatePointInMesh(vertices, {0, 1, 9, 0, 1, 3}, 0.25, 0.25, b), 1);
    EXPECT_EQ(LocatePointInMesh(vertices, {0, -1, 3}, 0.25, 0.25, b), -1);
    // Empty lists, and only whole triples count.
    EXPECT_EQ(LocatePointInMesh(vertices, {}, 0.25, 0.25, b), -1);
    EXPECT_EQ(LocatePointInMesh(vertices, {0, 1}, 0.25, 0.25, b), -1);
    EXPECT_EQ(LocatePointInMesh({}, {0, 1, 3}, 0.25, 0.25, b), -1);
}

// Barycentrics by signed areas, the deepest triangle, lowest index on ties.
int32_t ReferenceLocate(const Mesh& m, double x, double y, double out[3])
{
    auto vx = [&](int i) { return double(m.vertices[size_t(2 * i)]); };
    auto vy = [&](int i) { return double(m.vertices[size_t(2 * i + 1)]); };
    auto area = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    int32_t best = -1;
    double bestMin = -1e9;
    for (size_t t = 0; t < m.triangles.size() / 3; ++t) {
        const int a = m.triangles[3 * t], b = m.triangles[3 * t + 1], c = m.triangles[3 * t + 2];
        const double whole = area(vx(a), vy(a), vx(b), vy(b), vx(c), vy(c));
        if (std::fabs(whole) < 1e-12)
            continue;
        const double l[3] = {area(x, y, vx(b), vy(b), vx(c), vy(c)) / whole,
                             area(vx(a), vy(a), x, y, vx(c), vy(c)) / whole,
                             area(vx(a), vy(a), vx(b), vy(b), x, y) / whole};
        const double lo = std::min({l[0], l[1], l[2]});
        if (lo >= -1e-9 && lo > bestMin) {
            best = int32_t(t);
            bestMin = lo;
            std::copy(l, l + 3, out);
        }
    }
    return best;
}

TEST(LocatePointInMesh, AgreesWithAreaReferenceOnRandomMeshes)
{
    std::mt19937 rng(7);
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        const Mesh m = GridMesh(6, 4, 3.5, 0.2, seed);
        std::uniform_real_distribution<double> ux(-1.0, 22.0), uy(-1.0, 15.0);
        for (int i = 0; i < 400; ++i) {
            double x = ux(rng), y = uy(rng);
            if (i % 10 == 0) {  // exactly on a vertex: a tie between its triangles
                const size_t v = size_t(i / 10) % (m.vertices.size() / 2);
                x = m.vertices[2 * v];
                y = m.vertices[2 * v + 1];
            }
            double ref[3];
            float b[3];
            const int32_t expected = ReferenceLocate(m, x, y, ref);
            ASSERT_EQ(LocatePointInMesh(m.vertices, m.triangles, x, y, b), expected) << x << ", " << y;
            if (expected < 0)
                continue;
            double px = 0.0, py = 0.0;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(b[k], ref[k], 1e-5);
                const int v = m.triangles[size_t(3 * expected + k)];
                px += b[k] * m.vertices[size_t(2 * v)];
                py += b[k] * m.vertices[size_t(2 * v + 1)];
            }
            EXPECT_NEAR(px, x, 1e-4);
            EXPECT_NEAR(py, y, 1e-4);
        }
    }
}

// [TransferWeights]

TEST(TransferWeights, Table)
{
    const Mesh grid = GridMesh(2, 2);  // vertices 0..8, (c, r) at index 3 r + c
    const std::vector<float> weights = {0, 1, 0.5f, 0.25f, 0.75f, 1, 0, 0.5f, 1};

    // Wrong weight count or no old vertex: every weight is 1.
    EXPECT_EQ(TransferWeights(grid.vertices, grid.triangles, {0, 1}, {0.5f, 0.5f, 1, 1}),
              (std::vector<float>{1, 1}));
    EXPECT_EQ(TransferWeights({}, {}, {}, {0.5f, 0.5f}), (std::vector<float>{1}));
    EXPECT_TRUE(TransferWeights(grid.vertices, grid.triangles, weights, {}).empty());
    EXPECT_EQ(TransferWeights(grid.vertices, grid.triangles, weights, {0.5f, 0.5f, 7}).size(), 1u);

    // Identical meshes keep their weights.
    EXPECT_EQ(TransferWeights(grid.vertices, grid.triangles, weights, grid.vertices), weights);

    const std::vector<float> probes = {
        0.5f, 0,     // midpoint of the edge from weight 0 to weight 1
        0.5f, 0.5f,  // diagonal midpoint between 0 and 0.75
        2, 0.25f,    // right edge, between 0.5 and 1
        -3, 0.1f,    // outside the box: nearest vertex 0 (weight 0)
        2.5f, 2.5f,  // outside: nearest vertex 8
    };
    const std::vector<float> got = TransferWeights(grid.vertices, grid.triangles, weights, probes);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_FLOAT_EQ(got[0], 0.5f);
    EXPECT_FLOAT_EQ(got[1], 0.375f);
    EXPECT_FLOAT_EQ(got[2], 0.625f);
    EXPECT_FLOAT_EQ(got[3], 0.0f);
    EXPECT_FLOAT_EQ(got[4], 1.0f);
}

TEST(TransferWeights, NearestVertexFallbacks)
{
    // No triangles: nearest vertex, lowest index on a tie; copied unclamped.
    const std::vector<float> pts = {0, 0, 2, 0, 2, 0};
    EXPECT_EQ(TransferWeights(pts, {}, {0.1f, 3.0f, 0.7f}, {0.9f, 0, 1, 0, 1.5f, 0}),
              (std::vector<float>{0.1f, 0.1f, 3.0f}));

    // An L-shaped mesh: its notch lies inside the box but outside every
    // triangle, so it takes the nearest vertex; inside, a blend clamped to 1.
    Mesh l = GridMesh(2, 2);
    l.triangles.resize(18);  // drops the cell at column 1, row 1
    const std::vector<float> w = {2, 2, 2, 2, 2, 0.4f, 0.3f, 0.2f, 0.1f};
    const std::vector<float> got = TransferWeights(l.vertices, l.triangles, w, {1.9f, 1.8f, 0.5f, 0.5f});
    EXPECT_FLOAT_EQ(got[0], 0.1f);  // nearest is vertex 8 at (2, 2)
    EXPECT_FLOAT_EQ(got[1], 1.0f);

    // Just outside an edge, inside the box: within 1e-4 of the triangle's
    // barycentric range the blend holds; farther out the nearest vertex
    // (here the lone vertex at (1, 1)) takes over.
    const std::vector<float> corner = {0, 0, 1, 0, 0, 1, 1, 1};
    const std::vector<float> beside =
        TransferWeights(corner, {0, 1, 2}, {0, 1, 0, 0.25f}, {0.500025f, 0.500025f, 0.50025f, 0.50025f});
    EXPECT_FLOAT_EQ(beside[0], 0.5f);
    EXPECT_FLOAT_EQ(beside[1], 0.25f);

    // A triangle naming a vertex that is not there is never read.
    const std::vector<float> tri = {0, 0, 1, 0, 0, 1};
    EXPECT_EQ(TransferWeights(tri, {0, 1, 5, 0, 1, 2}, {0, 1, 1}, {0.5f, 0.25f}), (std::vector<float>{0.75f}));
    EXPECT_EQ(TransferWeights(tri, {0, 1, 5}, {0, 1, 1}, {0.1f, 0.1f}), (std::vector<float>{0.0f}));
}

// Every triangle of the old mesh, barycentric by areas; outside every
// triangle the nearest old vertex.
float ReferenceTransfer(const Mesh& m, const std::vector<float>& w, double x, double y)
{
    double b[3];
    const int32_t t = ReferenceLocate(m, x, y, b);
    if (t >= 0) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
            s += w[size_t(m.triangles[size_t(3 * t + k)])] * b[k];
        return float(std::clamp(s, 0.0, 1.0));
    }
    size_t best = 0;
    double bestD = 1e300;
    for (size_t v = 0; v < w.size(); ++v) {
        const double dx = m.vertices[2 * v] - x, dy = m.vertices[2 * v + 1] - y;
        if (dx * dx + dy * dy < bestD) {
            bestD = dx * dx + dy * dy;
            best = v;
        }
    }
    return w[best];
}

TEST(TransferWeights, AgreesWithLinearScanReference)
{
    std::mt19937 rng(11);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const Mesh m = GridMesh(9, 7, 2.0, 0.2, seed);
        std::uniform_real_distribution<float> uw(0.0f, 1.0f), ux(-3.0f, 21.0f), uy(-3.0f, 17.0f);
        std::vector<float> w(m.vertices.size() / 2);
        for (float& v : w)
            v = uw(rng);
        std::vector<float> probes(2000);
        for (size_t i = 0; i < probes.size(); i += 2) {
            probes[i] = ux(rng);
            probes[i + 1] = uy(rng);
        }
        const std::vector<float> got = TransferWeights(m.vertices, m.triangles, w, probes);
        ASSERT_EQ(got.size(), probes.size() / 2);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], ReferenceTransfer(m, w, probes[2 * i], probes[2 * i + 1]), 1e-5)
                << probes[2 * i] << ", " << probes[2 * i + 1];
    }
}

} // namespace
} // namespace zub

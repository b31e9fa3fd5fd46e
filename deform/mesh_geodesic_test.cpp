/*
 * Checks BuildMeshGraph on a small grid, then MeshGeodesicDistances on hand-built cases and
 * against a brute-force reference. Fixture turns a test grid into a rig and graphs it, and gives
 * point and vertex handles on it. The hand-built cases cover a U-shaped mesh, where two handles in
 * different arms are measured around the bend, and the pairing rules: limit 0, separate parts,
 * free and fixed handles, too few handles and an empty mesh. The reference test builds all-pairs
 * vertex distances with Floyd-Warshall and samples each straight segment against the mesh, then
 * compares every pair, in order, for three limits.
 */
#include "deform/mesh_geodesic.h"
#include "testing/deform/deform_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zub {
namespace {

using testing::Concatenate;
using testing::GridMesh;
using testing::MakeGrid;
using testing::RigFromMesh;

// A mesh in the rig's lists, kept alive beside its graph.
struct Fixture {
    // Members initialise in declaration order, so rig must stay above graph: the graph keeps
    // pointers into rig.vertices and rig.triangles.
    Rig rig;
    MeshGraph graph;

    explicit Fixture(const GridMesh& m) : rig(RigFromMesh(m)), graph(BuildMeshGraph(rig.vertices, rig.triangles)) {}
    // A default copy would carry the graph's pointers, which would still name the source fixture's
    // rig.
    Fixture(const Fixture&) = delete;

    // A free point handle at p, bound to the triangle that holds it.
    MeshHandle PointHandle(Vec2 p) const
    {
        float b[3];
        MeshHandle h;
        h.rest = p;
        // LocatePointInMesh gives the triangle that holds (x, y) and fills b with its barycentric
        // weights. The float weights widen into the handle's doubles.
        h.triangle = LocatePointInMesh(rig.vertices, rig.triangles, p.x, p.y, b);
        h.b0 = b[0];
        h.b1 = b[1];
        h.b2 = b[2];
        return h;
    }

    MeshHandle VertexHandle(int32_t v) const
    {
        MeshHandle h;
        // Vertices are stored as x, y pairs, so vertex v sits at 2v and 2v + 1.
        h.rest = {rig.vertices[size_t(2 * v)], rig.vertices[size_t(2 * v + 1)]};
        h.vertex = v;
        return h;
    }
};

double Distance(Vec2 a, Vec2 b) { return std::sqrt(Dot(a - b, a - b)); }

TEST(MeshGraph, NeighboursEdgesAndVertexLists)
{
    // Two cells: triangles 0 (0,1,4), 1 (0,4,3), 2 (1,2,5), 3 (1,5,4).
    const Fixture f(MakeGrid(2, 1, 2.0));
    const MeshGraph& g = f.graph;
    EXPECT_EQ(g.vertexCount, 6);
    EXPECT_EQ(g.triangleCount, 4);
    // Slot k lies across corner k to corner k + 1.
    EXPECT_EQ(g.neighbours, (std::vector<int32_t>{-1, 3, 1, 0, -1, -1, -1, -1, 3, 2, -1, 0}));
    EXPECT_EQ(g.edgeLower, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 3, 4}));
    EXPECT_EQ(g.edgeHigher, (std::vector<int32_t>{1, 3, 4, 2, 4, 5, 5, 4, 5}));
    // Sorted edge 2 is (0,4), the diagonal of a cell of side 2: sqrt(2² + 2²) = sqrt(8). That is
    // also triangle 0's longest side, since its other two sides are 2.
    EXPECT_DOUBLE_EQ(g.edgeLength[2], std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(g.largestEdge[0], std::sqrt(8.0));
    // Vertex 4 is a corner of triangles 0, 1 and 3, listed ascending. Its neighbour vertices are
    // 0, 1, 3 and 5.
    EXPECT_EQ(std::vector<int32_t>(g.vertexTriangles.begin() + g.vertexTriangleStart[4],
                                   g.vertexTriangles.begin() + g.vertexTriangleStart[5]),
              (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(std::vector<int32_t>(g.adjacency.begin() + g.adjacencyStart[4], g.adjacency.begin() + g.adjacencyStart[5]),
              (std::vector<int32_t>{0, 1, 3, 5}));
}

TEST(MeshGeodesicDistances, UShapedMeshMeasuresAroundTheBend)
{
    // 5 x 4 cells of 10 pixels with the middle column cut from rows 1 to 3:
    // two arms joined along the bottom row.
    GridMesh u = MakeGrid(5, 4, 10.0);
    // Each cell contributes six indices (two triangles), row-major. Every cell of row 0 is kept,
    // but column 2 is dropped from rows 1 to 3.
    std::vector<int> kept;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            if (r == 0 || c != 2)
                kept.insert(kept.end(), u.triangles.begin() + 6 * (r * 5 + c), u.triangles.begin() + 6 * (r * 5 + c + 1));
    u.triangles = kept;
    const Fixture f(u);
    // Handles 0 and 2 both lie in column 1 of the top row, the left arm. Handle 1 lies in column
    // 3, the right arm.
    const std::vector<MeshHandle> handles = {f.PointHandle({15, 35}), f.PointHandle({35, 35}),
                                             f.PointHandle({13, 32})};
    std::vector<HandlePair> pairs;
    // All three handles are free, so each unordered pair appears once, lower index first: (0,1),
    // (0,2), (1,2).
    MeshGeodesicDistances(f.graph, handles, {1, 1, 1}, 1000.0, pairs);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].a, 0);
    EXPECT_EQ(pairs[0].b, 1);
    // Straight across the gap is 20; around it at least down to row 0 and up.
    EXPECT_GT(pairs[0].distance, 50.0);
    EXPECT_LT(pairs[0].distance, 70.0);
    // Two handles in one arm see each other straight.
    EXPECT_EQ(pairs[1].a, 0);
    EXPECT_EQ(pairs[1].b, 2);
    EXPECT_DOUBLE_EQ(pairs[1].distance, Distance(handles[0].rest, handles[2].rest));
    EXPECT_EQ(pairs[2].a, 1);
    EXPECT_EQ(pairs[2].b, 2);

    // A limit shorter than the way round leaves the arms unpaired.
    MeshGeodesicDistances(f.graph, handles, {1, 1, 1}, 30.0, pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].b, 2);
}

TEST(MeshGeodesicDistances, PairingRules)
{
    // The two 3 x 3 grids of cell 4 span x from 0 to 12 and from 20 to 32. They share no vertex,
    // so the graph has two separate parts.
    const Fixture f(Concatenate(MakeGrid(3, 3, 4.0), MakeGrid(3, 3, 4.0, {20, 0})));
    std::vector<HandlePair> pairs;

    // Two point handles in one triangle, limit 0: their straight distance.
    const std::vector<MeshHandle> same = {f.PointHandle({3, 1}), f.PointHandle({3.5, 2})};
    ASSERT_EQ(same[0].triangle, same[1].triangle);
    MeshGeodesicDistances(f.graph, same, {1, 1}, 0.0, pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_DOUBLE_EQ(pairs[0].distance, Distance(same[0].rest, same[1].rest));

    // Separate parts never pair, whatever the limit.
    MeshGeodesicDistances(f.graph, {f.PointHandle({6, 6}), f.PointHandle({26, 6})}, {1, 1}, 1e9, pairs);
    EXPECT_TRUE(pairs.empty());

    // A free handle with a fixed one on its vertex: one pair, free first,
    // though its index is higher. Two fixed handles: nothing.
    MeshGeodesicDistances(f.graph, {f.VertexHandle(5), f.PointHandle({4.5, 4.2})}, {0, 1}, 0.0, pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].a, 1);
    EXPECT_EQ(pairs[0].b, 0);
    MeshGeodesicDistances(f.graph, {f.VertexHandle(5), f.VertexHandle(6)}, {0, 0}, 100.0, pairs);
    EXPECT_TRUE(pairs.empty());

    // Fewer than two handles, an empty mesh.
    MeshGeodesicDistances(f.graph, {f.PointHandle({3, 1})}, {1}, 100.0, pairs);
    EXPECT_TRUE(pairs.empty());
    const std::vector<float> noVertices;
    const std::vector<int32_t> noTriangles;
    // A graph with no vertices gives no pairs, even though these handles name triangles of the
    // other mesh.
    MeshGeodesicDistances(BuildMeshGraph(noVertices, noTriangles), same, {1, 1}, 100.0, pairs);
    EXPECT_TRUE(pairs.empty());

    // Limit 0 reaches only handles on the source's own vertices.
    MeshGeodesicDistances(f.graph, {f.PointHandle({1, 1}), f.PointHandle({11, 11})}, {1, 1}, 0.0, pairs);
    EXPECT_TRUE(pairs.empty());
    MeshGeodesicDistances(f.graph, {f.PointHandle({1, 1}), f.PointHandle({11, 11})}, {1, 1}, 20.0, pairs);
    EXPECT_EQ(pairs.size(), 1u);
}

// Floyd-Warshall over the vertices and a dense walk along each straight
// segment, against the search.
TEST(MeshGeodesicDistances, AgreesWithAllPairsReference)
{
    std::mt19937 rng(21);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        GridMesh m = MakeGrid(6, 4, 5.0, {}, 0.2, seed);
        std::vector<int> kept;  // holes make the straight walk fail
        for (size_t t = 0; t < m.triangles.size() / 3; ++t)
            if (std::uniform_int_distribution<int>(0, 4)(rng) != 0)
                kept.insert(kept.end(), m.triangles.begin() + std::ptrdiff_t(3 * t),
                            m.triangles.begin() + std::ptrdiff_t(3 * t + 3));
        m.triangles = kept;
        const Fixture f(m);
        const int vCount = f.graph.vertexCount, tCount = f.graph.triangleCount;
        auto vertex = [&](int v) { return Vec2{f.rig.vertices[size_t(2 * v)], f.rig.vertices[size_t(2 * v + 1)]}; };

        // 1e300 marks an unreachable pair. The sum of two such values, 2e300, is still finite, so
        // the min in the relaxation stays correct.
        std::vector<double> sp(size_t(vCount * vCount), 1e300);
        for (int v = 0; v < vCount; ++v)
            sp[size_t(v * vCount + v)] = 0.0;
        for (size_t e = 0; e < f.graph.edgeLower.size(); ++e) {
            const int a = f.graph.edgeLower[e], b = f.graph.edgeHigher[e];
            sp[size_t(a * vCount + b)] = sp[size_t(b * vCount + a)] = f.graph.edgeLength[e];
        }
        for (int k = 0; k < vCount; ++k)
            for (int i = 0; i < vCount; ++i)
                for (int j = 0; j < vCount; ++j)
                    sp[size_t(i * vCount + j)] =
                        std::min(sp[size_t(i * vCount + j)], sp[size_t(i * vCount + k)] + sp[size_t(k * vCount + j)]);

        std::vector<MeshHandle> handles;
        std::vector<uint8_t> free;
        // Handles 3, 7 and 11 are vertex handles, and the rest are points in random triangles.
        // Handles 0, 3, 6, 9 and 12 are fixed, so some sources and targets are vertex handles.
        for (int i = 0; i < 14; ++i) {
            if (i % 4 == 3) {
                handles.push_back(f.VertexHandle(std::uniform_int_distribution<int>(0, vCount - 1)(rng)));
            } else {
                const int t = std::uniform_int_distribution<int>(0, tCount - 1)(rng);
                std::uniform_real_distribution<double> u(0.05, 1.0);
                // Each weight is at least 0.05 before it is normalised, so the point lies strictly
                // inside its triangle.
                double b[3] = {u(rng), u(rng), u(rng)};
                const double s = b[0] + b[1] + b[2];
                Vec2 p;
                for (int k = 0; k < 3; ++k)
                    p = p + (b[k] / s) * vertex(m.triangles[size_t(3 * t + k)]);
                MeshHandle h;
                h.rest = p;
                h.triangle = t;
                handles.push_back(h);
            }
            free.push_back(i % 3 != 0);
        }
        // These are the vertices a handle connects to the graph through: its own vertex, or its
        // triangle's three corners.
        auto attached = [&](const MeshHandle& h) {
            if (h.vertex >= 0)
                return std::vector<int>{h.vertex};
            return std::vector<int>(m.triangles.begin() + 3 * h.triangle, m.triangles.begin() + 3 * h.triangle + 3);
        };
        std::vector<int> insideMemo(handles.size() * handles.size(), -1);
        // The segment from a to b counts as inside only if all 501 evenly spaced samples, both
        // ends included, fall in some triangle. The result is memoised per ordered pair.
        auto inside = [&](size_t a, size_t b) {
            int& known = insideMemo[a * handles.size() + b];
            if (known < 0) {
                known = 1;
                for (int s = 0; s <= 500 && known; ++s) {
                    const Vec2 p = handles[a].rest + (s / 500.0) * (handles[b].rest - handles[a].rest);
                    float w[3];
                    known = LocatePointInMesh(f.rig.vertices, f.rig.triangles, p.x, p.y, w) >= 0;
                }
            }
            return known == 1;
        };

        // The three limits are 0 (seed vertices only), 9 (a short reach, so the cap matters) and
        // 1e6 (effectively unlimited).
        for (double limit : {0.0, 9.0, 1e6}) {
            std::vector<HandlePair> pairs;
            MeshGeodesicDistances(f.graph, handles, free, limit, pairs);
            std::vector<HandlePair> expected;
            for (size_t a = 0; a < handles.size(); ++a) {
                if (!free[a])
                    continue;
                // Vertex distances of the search: seeds always, others when
                // their shortest distance is within the limit.
                std::vector<double> d(size_t(vCount), 1e300);
                const std::vector<int> seeds = attached(handles[a]);
                for (int v = 0; v < vCount; ++v) {
                    double best = 1e300, seed = 1e300;
                    for (int s : seeds) {
                        const double via = Distance(handles[a].rest, vertex(s)) + sp[size_t(s * vCount + v)];
                        best = std::min(best, via);
                        if (s == v)
                            seed = std::min(seed, Distance(handles[a].rest, vertex(s)));
                    }
                    // Past the limit, or for any limit of 0 or less, only a seed vertex keeps a
                    // distance: the straight distance from the handle to it.
                    d[size_t(v)] = limit > 0.0 && best <= limit ? best : seed;
                }
                for (size_t b = 0; b < handles.size(); ++b) {
                    // A free b below a was already paired when b was the source, so it is skipped
                    // to keep each free pair once, lower index first.
                    if (b == a || (free[b] && b < a))
                        continue;
                    double path = 1e300;
                    for (int v : attached(handles[b]))
                        if (d[size_t(v)] < 1e300) {
                            const double c = d[size_t(v)] + Distance(handles[b].rest, vertex(v));
                            // With a limit of 0 or less the full path is not capped. It already
                            // had to start and end on seed vertices.
                            if (c <= (limit > 0.0 ? limit : 1e300))
                                path = std::min(path, c);
                        }
                    if (path >= 1e300)
                        continue;
                    const double straight = Distance(handles[a].rest, handles[b].rest);
                    // An inside segment uses the straight distance. Otherwise the path length is
                    // used, raised to the straight distance if it falls below it.
                    expected.push_back({int32_t(a), int32_t(b),
                                        inside(a, b) ? straight : std::max(straight, path)});
                }
            }
            // The lengths must match exactly, and a then b ascending, before the pairs are
            // compared element by element.
            ASSERT_EQ(pairs.size(), expected.size()) << "seed " << seed << " limit " << limit;
            for (size_t i = 0; i < pairs.size(); ++i) {
                EXPECT_EQ(pairs[i].a, expected[i].a);
                EXPECT_EQ(pairs[i].b, expected[i].b);
                EXPECT_NEAR(pairs[i].distance, expected[i].distance, 1e-9)
                    << "seed " << seed << " limit " << limit << " pair " << pairs[i].a << ", " << pairs[i].b;
            }
        }
    }
}

} // namespace
} // namespace zub

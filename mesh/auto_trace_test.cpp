/*
 * Checks TraceLayerMesh, which turns an alpha grid into a triangle mesh, and the distance
 * transforms it builds on. Grids come from Draw or Uniform, and settings come from Settings and
 * its variants. SameBytes compares results bit for bit, so repeated, differently clamped or
 * concurrent traces must agree exactly. OnMesh asks LocatePointInMesh whether a point lies in any
 * triangle. Two parameter tables drive most checks: one gives the exact failure message for each
 * bad input, and the other gives shapes whose visible cells, boundary ring count and one uncovered
 * point are checked at both detail extremes.
 */
#include "mesh/auto_trace.h"

#include "mesh/mesh_query.h"
#include "testing/mesh/mesh_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace zub {
namespace {

using testing::MeshArea;
using testing::MeshProblem;

// A grid drawn by a predicate: alpha 255 where it holds, else 0.
AlphaGrid Draw(int32_t width, int32_t height, const std::function<bool(int, int)>& visible)
{
    // The grid is row-major with index y * width + x. The size_t products keep large grids from
    // overflowing int.
    AlphaGrid g{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (visible(x, y))
                g.alpha[size_t(y) * size_t(width) + size_t(x)] = 255;
    return g;
}

MeshSettings Settings(double expansion = 0.0, double detail = 0.5, int32_t target = 100)
{
    MeshSettings s;
    s.targetTriangles = target;
    s.expansion = expansion;
    s.alphaThreshold = 1;
    s.detail = detail;
    s.maxOutlinePoints = 60000;
    return s;
}

// Sizes are compared first, so memcmp never reads past the shorter buffer. memcmp compares raw
// float bits, so results must match to the last bit, not just closely.
bool SameBytes(const BuiltMesh& a, const BuiltMesh& b)
{
    return a.vertices.size() == b.vertices.size() && a.triangles.size() == b.triangles.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(float)) == 0 &&
           std::memcmp(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(int32_t)) == 0;
}

// LocatePointInMesh returns a negative value when no triangle holds the point. The three floats it
// writes into b are not used.
bool OnMesh(const BuiltMesh& mesh, double x, double y)
{
    float b[3];
    return LocatePointInMesh(mesh.vertices, mesh.triangles, x, y, b) >= 0;
}

// ---------------------------------------------------------------------------
// Messages

struct TraceCase {
    const char* name;
    std::function<AlphaGrid()> grid;
    MeshSettings settings;
    const char* message;  // nullptr: traced
};

class TraceMessages : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceMessages, ExactText)
{
    // The outputs start non-empty. This shows that a failure clears the mesh and that a success
    // overwrites the message with an empty string.
    BuiltMesh mesh;
    mesh.vertices = {1, 2};
    mesh.triangles = {0, 0, 0};
    std::string message = "untouched";
    const bool ok = TraceLayerMesh(GetParam().grid(), GetParam().settings, mesh, &message);
    if (GetParam().message) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, GetParam().message);
        EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty());
    } else {
        EXPECT_TRUE(ok) << message;
        EXPECT_EQ(message, "");
        EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");
    }
}

MeshSettings WithThreshold(int32_t threshold)
{
    MeshSettings s = Settings();
    s.alphaThreshold = threshold;
    return s;
}

MeshSettings WithMaxPoints(int32_t points)
{
    MeshSettings s = Settings();
    s.maxOutlinePoints = points;
    return s;
}

// size_t(w) * h converts h as well, so the product is computed in size_t.
AlphaGrid Uniform(int32_t w, int32_t h, uint8_t alpha) { return {w, h, std::vector<uint8_t>(size_t(w) * h, alpha)}; }

const char* const kNoImage = "There is no image to trace.";
const char* const kNoPixels = "The layer has no visible pixels on this frame.";

// Alpha 1 with threshold 1 gives no pixels, while alpha 2 traces, so a cell counts only when its
// alpha is above the threshold. Thresholds of 255 or more still let alpha 255 through.
const TraceCase kTraceCases[] = {
    {"width_0", [] { return AlphaGrid{0, 10, {}}; }, Settings(), kNoImage},
    {"height_negative", [] { return AlphaGrid{10, -1, {}}; }, Settings(), kNoImage},
    {"short_alpha", [] { return AlphaGrid{10, 10, std::vector<uint8_t>(99, 255)}; }, Settings(), kNoImage},
    {"huge_sizes_short_alpha", [] { return AlphaGrid{65536, 65536, std::vector<uint8_t>(16, 255)}; }, Settings(),
     kNoImage},
    {"all_clear", [] { return Uniform(8, 8, 0); }, Settings(), kNoPixels},
    {"alpha_equal_to_threshold", [] { return Uniform(8, 8, 1); }, WithThreshold(1), kNoPixels},
    {"alpha_above_threshold", [] { return Uniform(8, 8, 2); }, WithThreshold(1), nullptr},
    {"threshold_255_counts_as_254", [] { return Uniform(8, 8, 255); }, WithThreshold(255), nullptr},
    {"threshold_huge", [] { return Uniform(8, 8, 255); }, WithThreshold(1000000), nullptr},
    {"threshold_negative", [] { return Uniform(8, 8, 0); }, WithThreshold(-5), kNoPixels},
    // One row with visible cells 80,000 apart, grown by the largest
    // Expansion: 82,007 x 2,008 field samples.
    {"too_large",
     [] {
         AlphaGrid g = Uniform(80000, 1, 0);
         g.alpha.front() = g.alpha.back() = 255;
         return g;
     },
     Settings(5000), "The layer is too large to trace."},
    // Cells near x = 2^24, where floats are 2 apart: no mesh survives the
    // conversion to float in any attempt.
    {"beyond_float_precision",
     [] {
         // 2^24 is 16,777,216, so the visible run from 16,777,230 to 16,777,239 lies just past it.
         AlphaGrid g = Uniform(16777300, 1, 0);
         for (size_t x = 16777230; x < 16777240; ++x)
             g.alpha[x] = 255;
         return g;
     },
     Settings(), "The outline could not be triangulated."},
};

INSTANTIATE_TEST_SUITE_P(Table, TraceMessages, ::testing::ValuesIn(kTraceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceLayerMeshTest, TooManyPointsStopsWithTheMeshMessage)
{
    // A disc centred at (20, 20) with squared radius below 200, a radius of about 14.1.
    const AlphaGrid disc = Draw(40, 40, [](int x, int y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 200; });
    BuiltMesh mesh;
    std::string message;
    EXPECT_FALSE(TraceLayerMesh(disc, WithMaxPoints(5), mesh, &message));
    // The first attempt's simplified ring already has more than 5 points;
    // the trace ends there instead of trying finer outlines.
    ASSERT_EQ(message.rfind("The outline has too many points (", 0), 0u) << message;
    EXPECT_NE(message.find("). Lower Outline detail or raise Expansion."), std::string::npos);
    EXPECT_TRUE(mesh.vertices.empty());
    // Without a message pointer, the same failure still shows in the return value.
    EXPECT_TRUE(TraceLayerMesh(disc, WithMaxPoints(5), mesh) == false);  // no message asked for
}

// ---------------------------------------------------------------------------
// Distance transforms

TEST(DistanceTransformTest, AgreesWithBruteForce)
{
    // A fixed seed makes every trial reproducible.
    std::mt19937_64 rng(9);
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 40);
        // kNoSource marks samples without a source, and 0 marks sources. Each sample should end as
        // the squared distance to its nearest source, or stay kNoSource when the grid has no
        // source at all.
        std::vector<float> grid(size_t(w) * h, kNoSource);
        const int density = 1 + int(rng() % 30);
        for (float& v : grid)
            if (int(rng() % 100) < density)
                v = 0;
        std::vector<float> expected(grid.size(), kNoSource);
        // Brute force over every pair of cells: at most 1600 x 1600 checks per trial.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t sy = 0; sy < h; ++sy)
                    for (int32_t sx = 0; sx < w; ++sx)
                        if (grid[size_t(sy) * w + sx] == 0)
                            expected[size_t(y) * w + x] =
                                std::min(expected[size_t(y) * w + x], float((x - sx) * (x - sx) + (y - sy) * (y - sy)));
        DistanceTransform2D(grid, w, h);
        ASSERT_EQ(grid, expected) << "trial " << trial << " (" << w << " x " << h << ")";
    }
}

TEST(DistanceTransformTest, OneDimensionalWithGeneralValues)
{
    std::mt19937_64 rng(4);
    for (int trial = 0; trial < 100; ++trial) {
        const int32_t n = 1 + int32_t(rng() % 50);
        const size_t count = static_cast<size_t>(n);
        std::vector<float> f(count), g(count), z(count + 1);
        std::vector<int32_t> v(count);
        for (float& x : f)
            x = rng() % 4 == 0 ? kNoSource : float(rng() % 500);
        // g receives the result. v and z are work arrays sized n and n + 1.
        DistanceTransform1D(f.data(), n, g.data(), v.data(), z.data());
        for (int32_t q = 0; q < n; ++q) {
            // The expected value is the lower envelope, the minimum over p of (q - p)^2 + f[p],
            // capped at 1e20 before the float comparison.
            double best = 1e20;
            for (int32_t p = 0; p < n; ++p)
                best = std::min(best, double(q - p) * (q - p) + f[size_t(p)]);
            EXPECT_EQ(g[size_t(q)], float(std::min(best, 1e20))) << "trial " << trial << " q " << q;
        }
    }
    std::vector<float> short_(3, 0.0f);
    // A 2 x 2 grid needs 4 samples, but only 3 are given.
    DistanceTransform2D(short_, 2, 2);  // too few samples: untouched
    EXPECT_EQ(short_, std::vector<float>(3, 0.0f));
}

// ---------------------------------------------------------------------------
// Traces

TEST(TraceLayerMeshTest, SingleCellGivesARoundedSquareAboutTwoAndAHalfAcross)
{
    // One visible cell spanning 5 to 6 on both axes, with its centre at (5.5, 5.5).
    const AlphaGrid g = Draw(11, 11, [](int x, int y) { return x == 5 && y == 5; });
    BuiltMesh mesh;
    std::string message;
    ASSERT_TRUE(TraceLayerMesh(g, Settings(0.0, 1.0), mesh, &message)) << message;
    EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");
    const RingSet boundary = MeshBoundaryRings(mesh.vertices, mesh.triangles, 0.0);
    ASSERT_EQ(boundary.size(), 1u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Vec2& p : boundary[0]) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The iso-line lies 0.75 from the cell's corners: from 4.25 to 6.75.
    EXPECT_NEAR(maxX - minX, 2.5, 0.1);
    EXPECT_NEAR(maxY - minY, 2.5, 0.1);
    EXPECT_NEAR((minX + maxX) / 2, 5.5, 0.05);
    EXPECT_NEAR((minY + maxY) / 2, 5.5, 0.05);
    EXPECT_TRUE(OnMesh(mesh, 5.5, 5.5));
}

TEST(TraceLayerMeshTest, ExpansionLimits)
{
    // Eight visible cells, two wide (x 2 to 3) and four tall (y 2 to 5), with perimeter 2 + 2 + 4
    // + 4 = 12.
    const AlphaGrid g = Draw(6, 6, [](int x, int y) { return x >= 2 && x <= 3 && y >= 2; });
    auto trace = [&](double expansion) {
        BuiltMesh mesh;
        EXPECT_TRUE(TraceLayerMesh(g, Settings(expansion), mesh));
        return mesh;
    };
    const BuiltMesh zero = trace(0.0);
    // Negative, NaN and minus-infinity expansions must each trace exactly as zero does.
    EXPECT_TRUE(SameBytes(trace(-3.0), zero));
    EXPECT_TRUE(SameBytes(trace(std::numeric_limits<double>::quiet_NaN()), zero));
    EXPECT_TRUE(SameBytes(trace(-std::numeric_limits<double>::infinity()), zero));
    // Expansion grows the mesh on every side: by more than the visible
    // cells' perimeter (12) even after a coarse simplification.
    const BuiltMesh grown = trace(2.0);
    EXPECT_GT(MeshArea(grown.vertices, grown.triangles), MeshArea(zero.vertices, zero.triangles) + 12);
}

TEST(TraceLayerMeshTest, ExpansionAbove1000CountsAs1000)
{
    // Unlimited, these would make the field far too large; +infinity is no
    // exception.
    const AlphaGrid g = Draw(1, 1, [](int, int) { return true; });
    BuiltMesh limited;
    for (double expansion : {1e6, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(expansion);
        BuiltMesh mesh;
        std::string message;
        ASSERT_TRUE(TraceLayerMesh(g, Settings(expansion), mesh, &message)) << message;
        // Ring points lie 1000.75 from the nearest corner of the one cell.
        double farthest = 0;
        for (size_t i = 0; i < mesh.vertices.size(); i += 2)
            farthest = std::max(farthest, std::hypot(mesh.vertices[i] - 0.5, mesh.vertices[i + 1] - 0.5));
        // A cell corner is about 0.707 from the centre, so the farthest vertex should lie between
        // 1001.25 and 1001.47 from it.
        EXPECT_GT(farthest, 1000.75 + 0.5);
        EXPECT_LT(farthest, 1000.75 + 0.72);
        // The first mesh becomes the reference, so infinity must give the same bytes as 1e6.
        if (limited.vertices.empty())
            limited = mesh;
        else
            EXPECT_TRUE(SameBytes(mesh, limited));
    }
}

struct Shape {
    const char* name;
    int32_t width, height;
    std::function<bool(int, int)> visible;
    size_t rings;              // boundary loops of the mesh
    // The default (-100, -100) lies outside every grid, so shapes without a hole or gap still
    // check one uncovered point.
    Vec2 offMesh{-100, -100};  // a point the mesh must not cover
};

class TraceCoverage : public ::testing::TestWithParam<Shape> {};

TEST_P(TraceCoverage, EveryVisibleCellIsOnTheMesh)
{
    const Shape& s = GetParam();
    const AlphaGrid g = Draw(s.width, s.height, s.visible);
    // Tests both detail extremes, each traced twice to show that a repeat gives identical bytes.
    for (double detail : {0.0, 1.0}) {
        BuiltMesh mesh, again;
        std::string message;
        ASSERT_TRUE(TraceLayerMesh(g, Settings(0.0, detail, 300), mesh, &message)) << message;
        ASSERT_TRUE(TraceLayerMesh(g, Settings(0.0, detail, 300), again));
        EXPECT_TRUE(SameBytes(mesh, again));
        EXPECT_EQ(MeshProblem(mesh.vertices, mesh.triangles), "");
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                if (s.visible(x, y)) {
                    // Cell centres sit at (x + 0.5, y + 0.5).
                    EXPECT_TRUE(OnMesh(mesh, x + 0.5, y + 0.5)) << "cell " << x << ", " << y << " detail " << detail;
                }
            }
        // Each hole or separate island adds a ring, so the donut's outer and inner loops give 2.
        EXPECT_EQ(MeshBoundaryRings(mesh.vertices, mesh.triangles, 0.0).size(), s.rings) << "detail " << detail;
        EXPECT_FALSE(OnMesh(mesh, s.offMesh.x, s.offMesh.y));
    }
}

int Sq(int v) { return v * v; }

const Shape kShapes[] = {
    {"disc", 40, 40, [](int x, int y) { return Sq(x - 20) + Sq(y - 20) < 150; }, 1},
    {"donut", 50, 50, [](int x, int y) { const int r = Sq(x - 25) + Sq(y - 25); return r < 400 && r > 80; }, 2,
     {25.5, 25.5}},
    {"two_islands", 50, 30, [](int x, int y) { return (x < 12 && y > 5 && y < 20) || Sq(x - 38) + Sq(y - 15) < 60; }, 2,
     {25, 15}},
    {"l_shape", 30, 30, [](int x, int y) { return (x >= 3 && x < 10 && y >= 3 && y < 27) || (y >= 20 && y < 27 && x >= 3 && x < 26); },
     1, {20, 8}},
    {"thin_diagonal", 40, 40, [](int x, int y) { return x == y && x > 3 && x < 36; }, 1, {30, 8}},
    // A two-cell gap: the rings 0.75 from each side leave it open, and no
    // simplified edge may close it.
    {"two_cell_gap", 34, 30, [](int x, int y) { return y >= 3 && y < 27 && x >= 2 && x < 32 && (x < 15 || x >= 17); }, 2,
     {16, 15}},
    {"checker_patch", 24, 24, [](int x, int y) { return x >= 6 && x < 18 && y >= 6 && y < 18 && (x + y) % 2 == 0; }, 1},
};

INSTANTIATE_TEST_SUITE_P(Shapes, TraceCoverage, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceLayerMeshTest, SameResultOnFourThreadsAtOnce)
{
    // A thick ring around (25, 25) plus a separate bar on the right.
    const AlphaGrid g = Draw(60, 50, [](int x, int y) {
        const int r = Sq(x - 25) + Sq(y - 25);
        return (r < 400 && r > 60) || (x > 48 && y > 10 && y < 40);
    });
    BuiltMesh reference;
    ASSERT_TRUE(TraceLayerMesh(g, Settings(1.5, 0.5, 400), reference));
    BuiltMesh results[4];
    bool ok[4] = {};
    // Each thread writes only its own slot of results and ok. join finishes before either array is
    // read.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { ok[i] = TraceLayerMesh(g, Settings(1.5, 0.5, 400), results[i]); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_TRUE(SameBytes(results[i], reference)) << "thread " << i;
    }
}

} // namespace
} // namespace zub

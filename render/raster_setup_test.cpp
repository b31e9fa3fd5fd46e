/*
 * Checks BuildRasterSetupFromMesh by reading its output the way a renderer does: the helpers below
 * fetch a record, a tile's bin and the zub_pick result at a pixel centre. The tests evaluate each
 * record's rows at the triangle's own vertices and compare every pixel's binned pick with a pick
 * over all kept triangles. They also cover tile counts, empty outputs, the priority and index rule
 * where triangles overlap, shared edges, rejected triangles and the two ways the build can fail.
 */
#include "render/raster_setup.h"

#include "render/zub_raster.h"
#include "testing/render/render_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::RandomTriangles;
using testing::TestMesh;

// Triangle t's record starts t * kRasterTriangleFloats floats into tri.
const float* RecordOf(const RasterSetup& s, size_t t)
{
    return s.tri.data() + t * kRasterTriangleFloats;
}

// The setup leaves a rejected triangle's record all zero, so this is how the tests tell a skipped
// triangle from a kept one.
bool IsZeroRecord(const float* r)
{
    return std::all_of(r, r + kRasterTriangleFloats, [](float v) { return v == 0.0f; });
}

// The bin list of tile (tx, ty).
std::vector<int32_t> Bin(const RasterSetup& s, int32_t tx, int32_t ty)
{
    // Tiles are stored row by row: with tilesX = 5, tile (2, 3) is k = 17, and its bin is
    // binList[binStart[17], binStart[18]).
    const size_t k = size_t(ty) * size_t(s.tilesX) + size_t(tx);
    return {s.binList.begin() + s.binStart[k], s.binList.begin() + s.binStart[k + 1]};
}

// zub_pick at the centre of output pixel (x, y) over the pixel's own tile.
int PickAt(const RasterSetup& s, int32_t x, int32_t y, float* ru = nullptr, float* rv = nullptr)
{
    float u = 0, v = 0;
    // The pixel's own tile: with tilesX = 5, pixel (37, 20) lies in tile (2, 1), so k = 7.
    const int32_t k = (y / 16) * s.tilesX + x / 16;
    const int t = zub_pick(s.tri.data(), s.binList.data(), s.binStart[size_t(k)], s.binStart[size_t(k) + 1],
                           float(x) + 0.5f, float(y) + 0.5f, &u, &v);
    if (ru)
        *ru = u;
    if (rv)
        *rv = v;
    return t;
}

// Nonzero off-diagonal terms, so output x and y each depend on both input coordinates.
const Affine2 kTilted{0.9, -0.35, 14.0, 0.4, 1.1, -6.0};

TEST(RasterSetup, RecordsReproduceTheirVertices)
{
    const TestMesh mesh = RandomTriangles(300, 11, -20.0, 140.0);
    // A 100 x 80 output whose corner is not at the origin, so the left and top offsets are tested
    // as well.
    const IRect out{-10, -20, 90, 60};
    const int32_t ox = -7, oy = 5;
    for (int32_t mode : {kMovingPartsInFront, kMovingPartsBehind}) {
        RasterSetup s;
        ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), kTilted, ox, oy, out, mode, s));
        ASSERT_EQ(s.tri.size(), 300u * kRasterTriangleFloats);
        int checked = 0;
        for (size_t t = 0; t < 300; ++t) {
            const float* r = RecordOf(s, t);
            double X[3], Y[3], U[3], V[3], mx = 0, my = 0;
            for (int k = 0; k < 3; ++k) {
                const size_t i = size_t(mesh.triangles[3 * t + k]);
                const double px = mesh.posed[2 * i], py = mesh.posed[2 * i + 1];
                const double rx = mesh.rest[2 * i], ry = mesh.rest[2 * i + 1];
                X[k] = kTilted.a * px + kTilted.b * py + kTilted.c - out.left;
                Y[k] = kTilted.d * px + kTilted.e * py + kTilted.f - out.top;
                U[k] = kTilted.a * rx + kTilted.b * ry + kTilted.c - (ox + 0.5);
                V[k] = kTilted.d * rx + kTilted.e * ry + kTilted.f - (oy + 0.5);
                mx += px - rx;
                my += py - ry;
            }
            // The same twice-signed-area test the setup applies; triangles at or under the
            // threshold must have been left zero.
            const double H = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
            if (std::fabs(H) <= 1e-9) {
                EXPECT_TRUE(IsZeroRecord(r)) << t;
                continue;
            }
            ++checked;
            // Rows L1, L2, U and V evaluated at vertex k must give barycentrics (0, 0), (1, 0) or
            // (0, 1) and that vertex's own input-pixel coordinates.
            const double expected[3][4] = {{0, 0, U[0], V[0]}, {1, 0, U[1], V[1]}, {0, 1, U[2], V[2]}};
            for (int k = 0; k < 3; ++k) {
                for (int q = 0; q < 4; ++q) {
                    const float* c = r + 3 * q;
                    const double value = double(c[0]) * X[k] + double(c[1]) * Y[k] + double(c[2]);
                    // Each coefficient is rounded to float once.
                    const double scale = std::fabs(c[0] * X[k]) + std::fabs(c[1] * Y[k]) + std::fabs(c[2]) + 1.0;
                    EXPECT_NEAR(value, expected[k][q], 4e-7 * scale) << "triangle " << t << " vertex " << k;
                }
            }
            const double moved = std::sqrt(mx * mx + my * my) / 3.0;
            EXPECT_FLOAT_EQ(r[kRecordPriority], float(mode == kMovingPartsBehind ? -moved : moved));
            // Slots 13 to 15 hold nothing and stay zero.
            EXPECT_EQ(r[13], 0.0f);
            EXPECT_EQ(r[14], 0.0f);
            EXPECT_EQ(r[15], 0.0f);
        }
        // Keeps the test from passing when nearly every triangle was rejected.
        EXPECT_GT(checked, 200);
    }
}

TEST(RasterSetup, BinsMatchBruteForce)
{
    const TestMesh mesh = RandomTriangles(120, 5, -30.0, 110.0);
    // tilesX = (70 + 15) / 16 = 5 and tilesY = (50 + 15) / 16 = 4, so there are 21 bin starts.
    const IRect out{-3, 4, 67, 54};  // 70 x 50: partial tiles on both axes
    RasterSetup s;
    ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), kTilted, 2, -1, out, kMovingPartsInFront, s));
    ASSERT_EQ(s.width, 70);
    ASSERT_EQ(s.height, 50);
    ASSERT_EQ(s.tilesX, 5);
    ASSERT_EQ(s.tilesY, 4);
    ASSERT_EQ(s.binStart.size(), 21u);
    EXPECT_EQ(s.binStart.front(), 0);
    EXPECT_EQ(size_t(s.binStart.back()), s.binList.size());
    for (int32_t ty = 0; ty < s.tilesY; ++ty)
        for (int32_t tx = 0; tx < s.tilesX; ++tx) {
            const std::vector<int32_t> bin = Bin(s, tx, ty);
            // greater_equal finds any neighbouring pair that is not strictly rising, so no match
            // means each bin ascends with no duplicates.
            EXPECT_TRUE(std::adjacent_find(bin.begin(), bin.end(), std::greater_equal<>()) == bin.end());
        }

    // Every triangle with a record (thin ones have none and cover nothing).
    std::vector<int32_t> all;
    for (int32_t t = 0; t < 120; ++t)
        if (!IsZeroRecord(RecordOf(s, size_t(t))))
            all.push_back(t);
    EXPECT_GT(all.size(), 90u);
    int covered = 0;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            const std::vector<int32_t> bin = Bin(s, x / 16, y / 16);
            const float X = float(x) + 0.5f, Y = float(y) + 0.5f;
            for (const int32_t& t : all) {
                // The single-triangle pick is the coverage test itself.
                float u, v;
                // A one-entry list makes the pick a pure coverage test; a triangle covering this
                // centre must sit in the pixel's bin, so binning never drops one.
                if (zub_pick(s.tri.data(), &t, 0, 1, X, Y, &u, &v) == t) {
                    EXPECT_TRUE(std::binary_search(bin.begin(), bin.end(), t)) << x << "," << y << " t " << t;
                }
            }
            float bu = 0, bv = 0, au = 0, av = 0;
            const int binned = PickAt(s, x, y, &bu, &bv);
            // The bin holds the covering triangles in the same ascending order as the full list,
            // so both picks must agree exactly, u and v included.
            const int brute = zub_pick(s.tri.data(), all.data(), 0, int(all.size()), X, Y, &au, &av);
            ASSERT_EQ(binned, brute) << x << "," << y;
            if (brute >= 0) {
                ++covered;
                EXPECT_EQ(bu, au);
                EXPECT_EQ(bv, av);
            }
        }
    }
    EXPECT_GT(covered, 1000);
}

TEST(RasterSetup, TileCounts)
{
    const TestMesh mesh = testing::GridMesh(2, 2, 10.0f);
    struct Case {
        IRect out;
        int32_t w, h, tx, ty;
    };
    // Widths 17, 16 and 33 give 2, 1 and 3 tile columns; heights 16, 1 and 65 give 1, 1 and 5 tile
    // rows.
    const Case cases[] = {
        {{0, 0, 17, 16}, 17, 16, 2, 1},
        {{-5, 3, 11, 4}, 16, 1, 1, 1},
        {{100, 100, 133, 165}, 33, 65, 3, 5},
    };
    for (const Case& c : cases) {
        RasterSetup s;
        ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), {}, 0, 0, c.out, kMovingPartsInFront, s));
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.tilesX, c.tx);
        EXPECT_EQ(s.tilesY, c.ty);
        EXPECT_EQ(s.binStart.size(), size_t(c.tx * c.ty + 1));
        // Even with no triangle binned, the list holds a single 0.
        EXPECT_FALSE(s.binList.empty());
    }
}

TEST(RasterSetup, EmptyOutputGivesMinimalArrays)
{
    const TestMesh mesh = testing::GridMesh(3, 1, 8.0f);
    // Both a zero-size and an inverted rectangle give width and height 0, and the call still
    // succeeds.
    for (IRect out : {IRect{0, 0, 0, 0}, IRect{10, 10, 5, 5}}) {
        RasterSetup s;
        // Stale contents, to show that the call replaces whatever `out` held before.
        s.binList = {7, 7, 7};
        ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), {}, 0, 0, out, kMovingPartsInFront, s));
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(s.height, 0);
        EXPECT_EQ(s.tilesX, 0);
        EXPECT_EQ(s.tilesY, 0);
        EXPECT_EQ(s.binStart, std::vector<int32_t>{0});
        EXPECT_EQ(s.binList, std::vector<int32_t>{0});
        EXPECT_EQ(s.tri.size(), 6u * kRasterTriangleFloats);  // records are still made
    }
    // A mesh with no triangle at all: nothing binned, the list still holds a 0.
    RasterSetup s;
    // 40 x 20 gives 3 x 2 tiles, so there are 7 bin starts, all 0.
    ASSERT_TRUE(BuildRasterSetupFromMesh({}, {}, 0, 0, {0, 0, 40, 20}, kMovingPartsInFront, s));
    EXPECT_TRUE(s.tri.empty());
    EXPECT_EQ(s.binStart, std::vector<int32_t>(7, 0));
    EXPECT_EQ(s.binList, std::vector<int32_t>{0});
}

// Two copies of one posed triangle: which one a pixel inside both shows.
TEST(RasterSetup, PickRule)
{
    struct Case {
        const char* name;
        int32_t mode;
        double moved0, moved1;  // how far each copy's rest lies from its pose
        int expected;
    };
    const Case cases[] = {
        {"equal priority: lower index", kMovingPartsInFront, 2, 2, 0},
        {"equal priority behind: lower index", kMovingPartsBehind, 2, 2, 0},
        {"in front: the one that moved more", kMovingPartsInFront, 1, 3, 1},
        {"in front, other order", kMovingPartsInFront, 3, 1, 0},
        {"behind: the one that moved less", kMovingPartsBehind, 1, 3, 0},
        {"behind, other order", kMovingPartsBehind, 3, 1, 1},
    };
    for (const Case& c : cases) {
        TestMesh m;
        m.triangles = {0, 1, 2, 3, 4, 5};
        // Both copies share one pose. Their rest lies `shift` to the left in x only, so each
        // priority is 3 * shift / 3 = shift, negated in the behind mode.
        m.posed = {2, 2, 30, 4, 6, 28, 2, 2, 30, 4, 6, 28};
        for (size_t i = 0; i < 12; i += 2) {
            const double shift = i < 6 ? c.moved0 : c.moved1;
            m.rest.push_back(float(m.posed[i] - shift));
            m.rest.push_back(float(m.posed[i + 1]));
        }
        RasterSetup s;
        ASSERT_TRUE(BuildRasterSetupFromMesh(m.View(), {}, 0, 0, {0, 0, 32, 32}, c.mode, s));
        float u = 0, v = 0;
        // Centre (10.5, 10.5) maps back to rest x 10.5 - moved, less the 0.5 texel-centre offset,
        // so u = 10 - moved and v = 10.
        EXPECT_EQ(PickAt(s, 10, 10, &u, &v), c.expected) << c.name;
        // The winner's rest position: its rest lies `moved` to the left.
        EXPECT_NEAR(u, 10.0 - (c.expected == 0 ? c.moved0 : c.moved1), 1e-4) << c.name;
        EXPECT_NEAR(v, 10.0, 1e-4) << c.name;
    }
}

TEST(RasterSetup, SharedEdgeCoveredByBoth)
{
    // A 16-pixel square cut along x + y = 16: centre (7.5, 8.5) lies on the cut.
    TestMesh m;
    // The cut runs from (16, 0) to (0, 16), and 7.5 + 8.5 = 16.
    m.rest = {0, 0, 16, 0, 0, 16, 16, 16};
    m.posed = {0, 0, 16, 0, 0, 16, 16, 16};
    m.triangles = {0, 1, 2, 1, 3, 2};
    RasterSetup s;
    ASSERT_TRUE(BuildRasterSetupFromMesh(m.View(), {}, 0, 0, {0, 0, 16, 16}, kMovingPartsInFront, s));
    const int32_t only0 = 0, only1 = 1;
    float u, v;
    // Each triangle alone claims the edge pixel, so no gap opens along a shared edge. With zero
    // motion both priorities tie and index 0 wins.
    EXPECT_EQ(zub_pick(s.tri.data(), &only0, 0, 1, 7.5f, 8.5f, &u, &v), 0);
    EXPECT_EQ(zub_pick(s.tri.data(), &only1, 0, 1, 7.5f, 8.5f, &u, &v), 1);
    EXPECT_EQ(PickAt(s, 7, 8), 0);

    // Move the second triangle's rest so it ranks higher: it takes the edge.
    m.rest = {0, 0, 16, 0, 0, 16, 10, 16};
    ASSERT_TRUE(BuildRasterSetupFromMesh(m.View(), {}, 0, 0, {0, 0, 16, 16}, kMovingPartsInFront, s));
    EXPECT_EQ(PickAt(s, 7, 8), 1);
    EXPECT_EQ(PickAt(s, 3, 3), 0);  // off the edge nothing changes
}

TEST(RasterSetup, ThinAndBrokenTrianglesAreNeverPicked)
{
    TestMesh m;
    m.posed = {
        0, 0, 20, 0, 10, 5e-11,       // area 1e-10: too thin
        0, 0, 20, 0, 10, 1e-10,       // area 1e-9: kept
        0, 0, 10, 10, 20, 20,         // collinear
        0, 0, 1e300, 0, 0, 1e300,     // H overflows
        0, 0, std::nan(""), 3, 0, 9,  // NaN
        0, 0, 40, 0, 0, 40,           // index out of range (below)
        1e12, 1e12, 2e12, 1e12, 1e12, 2e12,  // finite but far away
    };
    m.rest.assign(m.posed.size(), 0.0f);
    for (int32_t i = 0; i < 21; ++i)
        m.triangles.push_back(i);
    // Triangle 5's second vertex now refers to vertex 21, but there are only 21 vertices (0 to
    // 20).
    m.triangles[16] = 21;
    RasterSetup s;
    ASSERT_TRUE(BuildRasterSetupFromMesh(m.View(), {}, 0, 0, {0, 0, 32, 32}, kMovingPartsInFront, s));
    // H = 20 * 5e-11 = 1e-9 is not above the threshold, so triangle 0 is dropped. H overflows to
    // infinity for triangle 3.
    for (size_t t : {0u, 2u, 3u, 4u, 5u})
        EXPECT_TRUE(IsZeroRecord(RecordOf(s, t))) << t;
    EXPECT_FALSE(IsZeroRecord(RecordOf(s, 1)));
    // The far triangle keeps its record, but its pixel block clamps to x0 = 32 > x1 = 31, so it
    // lands in no bin.
    EXPECT_FALSE(IsZeroRecord(RecordOf(s, 6)));
    EXPECT_EQ(Bin(s, 0, 0), std::vector<int32_t>{1});
    // Triangle 1's pixel block stops at row ceil(1e-10 - 0.5) + 1 = 1, which is still tile row 0.
    EXPECT_EQ(Bin(s, 1, 1), std::vector<int32_t>{});
}

TEST(RasterSetup, FailsCleanly)
{
    TestMesh m = testing::GridMesh(2, 2, 10.0f);
    RasterSetup s;
    // Posed is now one value shorter than rest, which fails the size check.
    m.posed.pop_back();
    EXPECT_FALSE(BuildRasterSetupFromMesh(m.View(), {}, 0, 0, {0, 0, 20, 20}, kMovingPartsInFront, s));
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.tilesX, 0);
    EXPECT_EQ(s.binStart, std::vector<int32_t>{0});
    EXPECT_EQ(s.binList, std::vector<int32_t>{0});

    // More tiles than 32-bit bin starts can address.
    m = testing::GridMesh(2, 2, 10.0f);
    // Width clamps to INT32_MAX, giving 2^27 tiles each way, 2^54 in all, far above what 32-bit
    // bin starts can address.
    const IRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_FALSE(BuildRasterSetupFromMesh(m.View(), {}, 0, 0, huge, kMovingPartsInFront, s));
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.binStart, std::vector<int32_t>{0});
    // The tile check fails after the records were reset, so all 8 records stay zero.
    EXPECT_EQ(s.tri, std::vector<float>(8 * kRasterTriangleFloats, 0.0f));
}

} // namespace
} // namespace zub

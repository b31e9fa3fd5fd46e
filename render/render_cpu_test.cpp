/*
 * Tests for the two CPU resampling entry points: the ARGB path at every depth, and the float BGRA
 * path checked against it. Each test builds a RasterSetup from a test mesh through MakeSetup,
 * renders, and reads channels back in A, R, G, B order (channel 0 is alpha). Destinations are
 * prefilled with marker values, so any pixel left unwritten shows up. A counting or partial
 * ParallelFor tests which bands run, and a threaded one is compared against SerialFor.
 */
#include "render/render_cpu.h"

#include "render/parallel_for.h"
#include "testing/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::FillRandom;
using testing::GridMesh;
using testing::SerialFor;
using testing::TestImage;
using testing::TestMesh;

// Forwards to BuildRasterSetupFromMesh with kMovingPartsInFront. A failed build is reported
// through EXPECT_TRUE, but the setup is still returned, so the calling test keeps running on it.
RasterSetup MakeSetup(const TestMesh& mesh, const IRect& out, int32_t ox = 0, int32_t oy = 0, const Affine2& m = {})
{
    RasterSetup s;
    EXPECT_TRUE(BuildRasterSetupFromMesh(mesh.View(), m, ox, oy, out, kMovingPartsInFront, s));
    return s;
}

double One(int32_t bits)
{
    // The stored value of 1.0 at each depth. 16-bit channels top out at 32768, not 65535, as
    // StoresAndClamps shows when 65535 comes back as 32768.
    return bits == 8 ? 255.0 : bits == 16 ? 32768.0 : 1.0;
}

// The mesh at rest covering the whole input: the output is the input, except
// that pixels of alpha 0 lose their colour.
TEST(RenderMeshCPU, IdentityWarpReproducesTheInput)
{
    for (int32_t bits : {8, 16, 32}) {
        TestImage src(45, 37, bits);
        FillRandom(src, 3);
        // Input placed at (10, -4) in output space; the mesh covers it exactly.
        const TestMesh mesh = GridMesh(3, 3, 16.0f, 10.0f, -4.0f);
        // The output rectangle spans x 10..55 and y -4..33, the 45 x 37 size of src. The origin
        // (10, -4) matches the mesh's offset, so output pixel (x, y) samples texel (x, y).
        const RasterSetup s = MakeSetup(mesh, {10, -4, 55, 33}, 10, -4);
        TestImage dst(45, 37, bits);
        RenderMeshCPU(s, src.ref, dst.ref, SerialFor());
        for (int32_t y = 0; y < 37; ++y) {
            for (int32_t x = 0; x < 45; ++x) {
                const bool clear = src.Get(x, y, 0) == 0.0;
                for (int k = 0; k < 4; ++k) {
                    const double want = clear ? 0.0 : src.Get(x, y, k);
                    // Floats may differ by rounding. Integer depths must round-trip exactly.
                    if (bits == 32)
                        ASSERT_NEAR(dst.Get(x, y, k), want, 2e-7) << x << "," << y << " k " << k;
                    else
                        ASSERT_EQ(dst.Get(x, y, k), want) << bits << " bits at " << x << "," << y << " k " << k;
                }
            }
        }
    }
}

TEST(RenderMeshCPU, StoresAndClamps)
{
    // One source texel sampled at its centre, stored at each depth.
    struct Case {
        int32_t srcBits, dstBits;
        double a, r, g, b;     // source values as stored
        double want[4];        // destination values as stored
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For the float source, 0.5 scales to 127.5 at 8 bits and is stored as 128. At 16 bits it
    // scales to 16384. Negative values and NaN store as 0, and anything above 1.0 clamps to
    // One(bits). Alpha is clamped channel by channel too, as 2.0 -> 255 shows.
    const Case cases[] = {
        {8, 8, 255, 255, 0, 128, {255, 255, 0, 128}},
        {16, 16, 32768, 32768, 0, 16384, {32768, 32768, 0, 16384}},
        {32, 8, 1.0, 1.0, 0.5, 0.0, {255, 255, 128, 0}},
        {32, 16, 1.0, 1.0, 0.5, 0.0, {32768, 32768, 16384, 0}},
        {16, 16, 65535, 65535, 40000, 0, {32768, 32768, 32768, 0}},  // beyond 1.0 clamps
        {32, 8, 2.0, 3.0, -1.0, nan, {255, 255, 0, 0}},
        {32, 16, 0.5, 4.0, -0.25, nan, {16384, 32768, 0, 0}},
        {32, 32, 0.5, 0.25, 0.75, 1.0, {0.5, 0.25, 0.75, 1.0}},
    };
    const TestMesh mesh = GridMesh(1, 1, 16.0f);
    // A one-pixel output whose centre lands on the centre of the single texel.
    const RasterSetup s = MakeSetup(mesh, {0, 0, 1, 1});
    for (const Case& c : cases) {
        TestImage src(1, 1, c.srcBits);
        src.Set(0, 0, 0, c.a);
        src.Set(0, 0, 1, c.r);
        src.Set(0, 0, 2, c.g);
        src.Set(0, 0, 3, c.b);
        TestImage dst(1, 1, c.dstBits);
        RenderMeshCPU(s, src.ref, dst.ref, SerialFor());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(dst.Get(0, 0, k), c.want[k]) << c.srcBits << " -> " << c.dstBits << " channel " << k;
    }
}

TEST(RenderMeshCPU, TransparentNeighboursAddNoColour)
{
    // Texel 0 opaque red, texel 1 transparent green; sampled halfway between.
    for (int32_t bits : {8, 16, 32}) {
        const double one = One(bits);
        TestImage src(2, 1, bits);
        src.Set(0, 0, 0, one);
        src.Set(0, 0, 1, one);
        src.Set(1, 0, 2, one);
        // Posed half a pixel left of its rest: output pixel 0 samples u = 0.5.
        TestMesh mesh = GridMesh(1, 1, 16.0f);
        // Even entries of posed are x coordinates, so this moves every vertex left by half a
        // pixel.
        for (size_t i = 0; i < mesh.posed.size(); i += 2)
            mesh.posed[i] -= 0.5;
        const RasterSetup s = MakeSetup(mesh, {0, 0, 1, 1});
        TestImage dst(1, 1, bits);
        // Nonzero alpha beforehand, so a pixel that was never written would fail the first check.
        dst.Set(0, 0, 0, 77);
        RenderMeshCPU(s, src.ref, dst.ref, SerialFor());
        // Half of the weight falls on the transparent texel. Red stays at one because colour is
        // weighted by alpha, giving (one x 0.5) / 0.5, and green gets no weight at all.
        EXPECT_NEAR(dst.Get(0, 0, 0), one * 0.5, bits == 32 ? 1e-7 : 1.0);
        EXPECT_EQ(dst.Get(0, 0, 1), one);  // fully red, not darkened
        EXPECT_EQ(dst.Get(0, 0, 2), 0.0);
        EXPECT_EQ(dst.Get(0, 0, 3), 0.0);
    }
}

TEST(RenderMeshCPU, UncoveredAndOutsideBecomeTransparent)
{
    for (int32_t bits : {8, 16, 32}) {
        TestImage src(8, 8, bits);
        FillRandom(src, 9);
        // Full alpha everywhere, so a pixel could only come out clear by not being sampled, not by
        // dropping its colour.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                src.Set(x, y, 0, One(bits));
        // The mesh covers output columns 0..15 only and maps them onto texels
        // 100 and beyond: nothing to sample.
        TestMesh mesh = GridMesh(1, 1, 16.0f);
        const RasterSetup s = MakeSetup(mesh, {0, 0, 40, 20}, -100, 0);
        TestImage dst(40, 20, bits);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x)
                for (int k = 0; k < 4; ++k)
                    dst.Set(x, y, k, 5);
        RenderMeshCPU(s, src.ref, dst.ref, SerialFor());
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(dst.Get(x, y, k), 0.0) << x << "," << y;
    }
}

TEST(RenderMeshCPU, DestinationSizeAgainstTheSetup)
{
    TestImage src(64, 64, 8);
    FillRandom(src, 4);
    const TestMesh mesh = GridMesh(4, 4, 16.0f);
    const RasterSetup s = MakeSetup(mesh, {0, 0, 30, 20});

    TestImage full(30, 20, 8);
    RenderMeshCPU(s, src.ref, full.ref, SerialFor());

    struct Case {
        int32_t w, h;
    };
    // The cases are narrower, wider, taller, smaller in both directions, and larger in both
    // directions than the 30 x 20 setup.
    for (const Case& c : {Case{12, 20}, Case{50, 20}, Case{30, 45}, Case{7, 3}, Case{64, 64}}) {
        TestImage dst(c.w, c.h, 8);
        for (auto& b : dst.bytes)
            b = 0xAB;
        RenderMeshCPU(s, src.ref, dst.ref, SerialFor());
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Inside the setup each pixel must equal the full-size render. Beyond it the
                    // 0xAB fill must be replaced by zero.
                    const double want = x < 30 && y < 20 ? full.Get(x, y, k) : 0.0;
                    ASSERT_EQ(dst.Get(x, y, k), want) << c.w << "x" << c.h << " at " << x << "," << y;
                }
    }
}

TEST(RenderMeshCPU, NothingToDoRunsNoBody)
{
    TestImage src(4, 4, 8);
    const RasterSetup s = MakeSetup(GridMesh(1, 1, 16.0f), {0, 0, 4, 4});
    int calls = 0;
    // Counts every band body that runs, across all calls below.
    const ParallelFor counting = [&](int32_t n, const std::function<void(int32_t)>& body) {
        for (int32_t i = 0; i < n; ++i, ++calls)
            body(i);
    };
    // A height of 0, a depth of 12 and null pixels each make the destination empty, so
    // RenderMeshCPU returns before any band.
    TestImage empty(4, 0, 8);
    RenderMeshCPU(s, src.ref, empty.ref, counting);
    ImageRef bad = src.ref;
    bad.bitsPerChannel = 12;
    RenderMeshCPU(s, src.ref, bad, counting);
    bad.pixels = nullptr;
    bad.bitsPerChannel = 8;
    RenderMeshCPU(s, src.ref, bad, counting);
    EXPECT_EQ(calls, 0);

    // A setup that does not hold together reads nothing and clears.
    RasterSetup broken = s;
    // binStart.back() = 2 claims both entries. Triangle index 5 lies past the mesh's triangles, so
    // SetupIsUsable rejects the setup.
    broken.binList = {0, 5};
    broken.binStart.back() = 2;
    TestImage dst(4, 4, 8);
    for (auto& b : dst.bytes)
        b = 1;
    RenderMeshCPU(broken, src.ref, dst.ref, counting);
    // A 4-row destination is one band, (4 + 15) / 16 = 1. It runs with no columns and clears every
    // pixel.
    EXPECT_EQ(calls, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Get(x, y, 0), 0.0);
    // A default setup has width 0 and is unusable. Passing a null ParallelFor runs the band loop
    // in place.
    RenderMeshCPU(RasterSetup{}, src.ref, dst.ref, nullptr);  // no parallel-for: runs serially
}

TEST(RenderMeshCPU, LastBandOfTheTallestDestination)
{
    // INT32_MAX rows that all share one row of memory; only the last band
    // runs. Its rows lie beyond the setup, so they are cleared.
    const RasterSetup s = MakeSetup(GridMesh(1, 1, 16.0f), {0, 0, 2, 2});
    TestImage src(2, 2, 8);
    FillRandom(src, 5);
    TestImage row(2, 1, 8);
    for (auto& b : row.bytes)
        b = 0xAB;
    ImageRef tall = row.ref;
    tall.height = INT32_MAX;
    // A row stride of 0 makes every row address the same memory, so INT32_MAX rows need only one
    // row of storage.
    tall.rowBytes = 0;
    int32_t bands = 0;
    const ParallelFor lastOnly = [&](int32_t n, const std::function<void(int32_t)>& body) {
        bands = n;
        body(n - 1);
    };
    RenderMeshCPU(s, src.ref, tall, lastOnly);
    // The band count is (2147483647 + 15) / 16 = 134217728, computed in 64 bits so that height +
    // 15 cannot overflow int32_t.
    EXPECT_EQ(bands, 134217728);
    for (int32_t x = 0; x < 2; ++x)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row.Get(x, 0, k), 0.0) << x << " channel " << k;
}

// Convert an A, R, G, B float image to B, G, R, A floats with its pitch.
std::vector<float> ToBGRA(const TestImage& img, int32_t pitch)
{
    // Padding pixels beyond the width stay at -1 so that they can be told apart.
    std::vector<float> out(size_t(pitch) * size_t(img.ref.height) * 4, -1.0f);
    for (int32_t y = 0; y < img.ref.height; ++y)
        for (int32_t x = 0; x < img.ref.width; ++x)
            for (int k = 0; k < 4; ++k)
                out[(size_t(y) * size_t(pitch) + size_t(x)) * 4 + size_t(3 - k)] = float(img.Get(x, y, k));
    return out;
}

TEST(RenderMeshBGRA, AgreesWithTheArgbPath)
{
    for (uint64_t seed : {1u, 2u, 3u}) {
        TestImage src(70, 52, 32);
        FillRandom(src, seed);
        TestMesh mesh = GridMesh(6, 5, 13.0f, -3.0f, -2.0f);
        testing::WarpGently(mesh, 6.0, double(seed));
        const Affine2 m{1.05, 0.1, 2.0, -0.08, 0.97, 1.0};
        const IRect out{-4, -3, 77, 60};
        RasterSetup s;
        // The seed's parity passes 0 or 1 as the ordering argument, so both values are covered.
        ASSERT_TRUE(BuildRasterSetupFromMesh(mesh.View(), m, 1, -2, out, int32_t(seed % 2), s));

        TestImage argb(s.width, s.height, 32);
        RenderMeshCPU(s, src.ref, argb.ref, SerialFor());

        // A pitch of 73 against a width of 70 checks that the source pitch is honoured.
        const std::vector<float> bgraSrc = ToBGRA(src, 73);
        const int32_t dstPitch = s.width + 5;
        std::vector<float> bgra(size_t(dstPitch) * size_t(s.height) * 4, -1.0f);
        RenderMeshBGRA(s, bgraSrc.data(), 73, 70, 52, bgra.data(), dstPitch, SerialFor());
        int opaque = 0;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(bgra[(size_t(y) * size_t(dstPitch) + size_t(x)) * 4 + size_t(3 - k)],
                              float(argb.Get(x, y, k)))
                        << x << "," << y << " channel " << k;
                opaque += argb.Get(x, y, 0) > 0.0;
            }
        // Guards against the two paths agreeing only because both came out transparent.
        EXPECT_GT(opaque, s.width * s.height / 2);
        // The padding beyond the setup's width stays untouched.
        EXPECT_EQ(bgra[size_t(s.width) * 4], -1.0f);
    }
}

TEST(RenderMeshBGRA, NullInputGivesTransparentBlack)
{
    const RasterSetup s = MakeSetup(GridMesh(2, 2, 16.0f), {0, 0, 20, 20});
    // The pitch equals the setup's width of 20, so every value in the buffer is one the render
    // must write.
    std::vector<float> dst(20 * 20 * 4, 0.5f);
    RenderMeshBGRA(s, nullptr, 0, 0, 0, dst.data(), 20, SerialFor());
    for (float v : dst)
        ASSERT_EQ(v, 0.0f);
    // A null destination returns before the setup or the source is used.
    RenderMeshBGRA(s, dst.data(), 20, 20, 20, nullptr, 20, SerialFor());  // no output: nothing happens
}

// Bands on threads give the serial result (and are checked for races in the
// ThreadSanitizer build).
TEST(RenderMeshCPU, ThreadedBandsEqualSerial)
{
    TestImage src(150, 130, 16);
    FillRandom(src, 21);
    TestMesh mesh = GridMesh(10, 9, 16.0f);
    testing::WarpGently(mesh, 9.0);
    const RasterSetup s = MakeSetup(mesh, {-5, -5, 160, 150});
    // 165 x 155 is exactly the setup's size for the rectangle -5..160 by -5..150.
    TestImage serial(165, 155, 16), threaded(165, 155, 16);
    RenderMeshCPU(s, src.ref, serial.ref, SerialFor());
    RenderMeshCPU(s, src.ref, threaded.ref, ThreadParallelFor(8));
    EXPECT_EQ(serial.bytes, threaded.bytes);

    // A uniform 0.25 source for the BGRA comparison, sized 150 x 130 with a pitch of 150.
    std::vector<float> bgraSrc(150 * 130 * 4, 0.25f);
    std::vector<float> a(155 * 165 * 4), b(155 * 165 * 4);
    RenderMeshBGRA(s, bgraSrc.data(), 150, 150, 130, a.data(), 165, SerialFor());
    RenderMeshBGRA(s, bgraSrc.data(), 150, 150, 130, b.data(), 165, ThreadParallelFor(8));
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace zub

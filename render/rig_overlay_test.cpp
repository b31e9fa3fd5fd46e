#include "render/rig_overlay.h"

#include "testing/render/render_test_util.h"
#include "testing/rig/rig_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zub {
namespace {

using testing::TestImage;

TEST(ChainColour, Palette)
{
    struct Case {
        int32_t chain;
        bool anchor;
        uint8_t rgb[3];
    };
    const Case cases[] = {
        {0, false, {255, 92, 72}},   {1, false, {64, 196, 255}},  {2, false, {255, 196, 48}},
        {3, false, {120, 220, 110}}, {4, false, {200, 120, 255}}, {5, false, {255, 140, 200}},
        {6, false, {80, 230, 210}},  {7, false, {255, 150, 60}},  {8, false, {255, 92, 72}},
        {9, false, {64, 196, 255}},  {-3, false, {255, 92, 72}},  {INT32_MIN, false, {255, 92, 72}},
        {INT32_MAX, false, {255, 150, 60}}, {2, true, {236, 236, 236}}, {-1, true, {236, 236, 236}},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {1, 2, 3};
        ChainColour(c.chain, c.anchor, out);
        EXPECT_EQ(out[0], c.rgb[0]) << c.chain;
        EXPECT_EQ(out[1], c.rgb[1]) << c.chain;
        EXPECT_EQ(out[2], c.rgb[2]) << c.chain;
    }
}

TEST(BlendPixelOver, OverTransparentAndOpaque)
{
    const OverlayColour colour{0.2f, 0.6f, 1.0f};
    TestImage f(2, 1, 32);
    f.Set(1, 0, 0, 1.0);  // pixel 1: opaque black
    BlendPixelOver(f.ref, 0, 0, colour, 0.5);
    EXPECT_EQ(f.Get(0, 0, 0), 0.5);
    EXPECT_EQ(f.Get(0, 0, 1), double(0.2f));  // exactly the overlay colour
    EXPECT_EQ(f.Get(0, 0, 2), double(0.6f));
    EXPECT_EQ(f.Get(0, 0, 3), 1.0);
    BlendPixelOver(f.ref, 1, 0, colour, 0.25);
    EXPECT_EQ(f.Get(1, 0, 0), 1.0);
    EXPECT_NEAR(f.Get(1, 0, 1), 0.05, 1e-7);
    EXPECT_NEAR(f.Get(1, 0, 3), 0.25, 1e-7);

    // Stores at 8 and 16 bits round half up and clamp; coverage above 1 is 1.
    TestImage b(1, 1, 8), w(1, 1, 16);
    BlendPixelOver(b.ref, 0, 0, colour, 0.5);
    BlendPixelOver(w.ref, 0, 0, colour, 3.0);
    EXPECT_EQ(b.Get(0, 0, 0), 128);
    EXPECT_EQ(b.Get(0, 0, 1), 51);
    EXPECT_EQ(b.Get(0, 0, 3), 255);
    EXPECT_EQ(w.Get(0, 0, 0), 32768);
    EXPECT_EQ(w.Get(0, 0, 3), 32768);

    // Outside the image, or no coverage: nothing.
    TestImage n(1, 1, 8);
    for (auto [x, y, c] : {std::tuple{-1, 0, 1.0}, {1, 0, 1.0}, {0, 1, 1.0}, {0, 0, 0.0}, {0, 0, -1.0},
                           {0, 0, std::numeric_limits<double>::quiet_NaN()}})
        BlendPixelOver(n.ref, x, y, colour, c);
    for (unsigned char v : n.bytes)
        EXPECT_EQ(v, 0);
}

// The alpha a width-2 line at opacity 0.9 leaves on a transparent float image.
double LineAlphaAtDistance(double d)
{
    TestImage img(20, 20, 32);
    // Horizontal segment at y = 10.5 - d, under pixel row 10's centres.
    DrawLineAA(img.ref, 2.0, 10.5 - d, 18.0, 10.5 - d, 2.0, {1, 0, 0}, 0.9);
    return img.Get(10, 10, 0);
}

TEST(DrawLineAA, Coverage)
{
    EXPECT_EQ(LineAlphaAtDistance(1.5), 0.0);
    EXPECT_NEAR(LineAlphaAtDistance(1.0), 0.45, 1e-6);
    EXPECT_NEAR(LineAlphaAtDistance(0.5), 0.9, 1e-6);
    EXPECT_NEAR(LineAlphaAtDistance(0.0), 0.9, 1e-6);

    // Round caps: beyond the end the distance is to the end point.
    TestImage img(20, 20, 32);
    DrawLineAA(img.ref, 5.5, 5.5, 10.5, 5.5, 2.0, {1, 1, 1}, 1.0);
    EXPECT_NEAR(img.Get(11, 5, 0), 0.5, 1e-9);
    EXPECT_EQ(img.Get(12, 5, 0), 0.0);
    EXPECT_NEAR(img.Get(5, 6, 0), 0.5, 1e-9);

    // A zero-length segment is a disc of the line's width.
    TestImage dot(9, 9, 32), disc(9, 9, 32);
    DrawLineAA(dot.ref, 4.5, 4.5, 4.5, 4.5, 3.0, {1, 1, 1}, 1.0);
    DrawDiscAA(disc.ref, 4.5, 4.5, 1.5, {1, 1, 1}, 1.0);
    EXPECT_EQ(dot.bytes, disc.bytes);
}

TEST(DrawAA, NonFiniteAndHugeInputsStayInside)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    TestImage img(6, 5, 8);
    DrawLineAA(img.ref, nan, 0, 3, 3, 2, {1, 1, 1}, 1);
    DrawLineAA(img.ref, 0, 0, 3, 3, nan, {1, 1, 1}, 1);
    DrawLineAA(img.ref, -inf, 2, inf, 2, 1, {1, 1, 1}, 1);
    DrawDiscAA(img.ref, nan, 2, 3, {1, 1, 1}, 1);
    DrawDiscAA(img.ref, 2, 2, nan, {1, 1, 1}, 1);
    DrawDiscAA(img.ref, 1e300, -1e300, 1e300, {1, 1, 1}, 1);
    for (unsigned char v : img.bytes)
        EXPECT_EQ(v, 0);
    // A huge disc covering the image fills every pixel.
    DrawDiscAA(img.ref, 3, 3, 1e12, {1, 1, 1}, 1);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(img.Get(x, y, 0), 255);
}

// A rig of two triangles sharing the edge (0, 0)-(10, 10) with no chain.
Rig TwoTriangles()
{
    Rig rig;
    rig.vertices = {0, 0, 10, 0, 10, 10, 0, 10};
    rig.triangles = {0, 1, 2, 0, 2, 3};
    return rig;
}

std::vector<double> Vertices(const Rig& rig)
{
    return {rig.vertices.begin(), rig.vertices.end()};
}

std::vector<Vec2> Pins(const Rig& rig)
{
    std::vector<Vec2> pins;
    for (const RigPin& p : rig.pins)
        pins.push_back({p.x, p.y});
    return pins;
}

TEST(DrawRigOverlay, SharedEdgeDrawnOnce)
{
    const Rig rig = TwoTriangles();
    const Affine2 m{2, 0, 3, 0, 2, 3};  // 20 x 20 pixels from (3, 3)
    TestImage overlay(30, 30, 32);
    DrawRigOverlayOnPose(rig, Vertices(rig), {}, m, 0, 0, overlay.ref);
    TestImage single(30, 30, 32);
    DrawLineAA(single.ref, 3, 3, 23, 23, 1.0, {1.0f, 0.86f, 0.25f}, 0.55);
    // On the diagonal, away from the other edges: one stroke of opacity 0.55.
    for (int32_t i = 8; i < 18; ++i) {
        EXPECT_EQ(overlay.Get(i, i, 0), single.Get(i, i, 0)) << i;
        EXPECT_NEAR(overlay.Get(i, i, 0), 0.55, 1e-6) << i;
        EXPECT_EQ(overlay.Get(i, i, 1), 1.0);
        EXPECT_NEAR(overlay.Get(i, i, 2), 0.86, 1e-6);
    }
}

TEST(DrawRigOverlay, ChainsAndPins)
{
    Rig rig = testing::SampleRig();  // chain 0: three pins; chain 1: an anchor at (12, 5); chain 2: two pins
    TestImage img(120, 60, 32);
    const Affine2 scale{5, 0, 0, 0, 5, 0};
    DrawRigOverlayOnPose(rig, Vertices(rig), Pins(rig), scale, 0, 0, img.ref);

    // The anchor at (60, 25): a grey centre of radius 5.5 inside a white rim of 6.7.
    const double grey = 236.0 / 255.0;
    EXPECT_NEAR(img.Get(60, 25, 1), grey, 1e-6);  // pixel centre 0.5 from the pin
    EXPECT_EQ(img.Get(60, 25, 0), 1.0);
    EXPECT_NEAR(img.Get(66, 25, 1), 1.0, 0.05);    // 6.5 out: mostly rim
    EXPECT_GT(img.Get(66, 25, 1), img.Get(63, 25, 1));

    // Chain 0's root at (10, 10): its colour at the centre.
    EXPECT_NEAR(img.Get(10, 10, 1), 1.0, 1e-6);
    EXPECT_NEAR(img.Get(10, 10, 2), 92 / 255.0, 1e-6);
    EXPECT_NEAR(img.Get(10, 10, 3), 72 / 255.0, 1e-6);

    // The segment between chain 0's pins at (25, 10) and (40, 5), halfway,
    // away from the discs and the mesh edges: the chain colour at 0.9.
    TestImage bare(120, 60, 32);
    Rig chainOnly = rig;
    chainOnly.triangles.clear();
    DrawRigOverlayOnPose(chainOnly, Vertices(rig), Pins(rig), scale, 0, 0, bare.ref);
    EXPECT_NEAR(bare.Get(32, 7, 0), 0.9, 1e-6);
    EXPECT_NEAR(bare.Get(32, 7, 1), 1.0, 1e-6);
    EXPECT_NEAR(bare.Get(32, 7, 3), 72 / 255.0, 1e-6);

    // No segment leaves the anchor: between it and chain 2's root (75, 40)
    // only mesh edges could draw, and there are none in `bare`.
    EXPECT_EQ(bare.Get(68, 33, 0), 0.0);

    // The output origin moves everything.
    TestImage moved(120, 60, 32);
    DrawRigOverlayOnPose(rig, Vertices(rig), Pins(rig), scale, -7, 3, moved.ref);
    EXPECT_EQ(moved.Get(67, 22, 1), img.Get(60, 25, 1));
}

TEST(DrawRigOverlay, MismatchedPoseDrawsNothing)
{
    const Rig rig = testing::SampleRig();
    std::vector<double> v = Vertices(rig);
    std::vector<Vec2> p = Pins(rig);
    std::vector<double> shortV(v.begin(), v.end() - 2);
    std::vector<Vec2> shortP(p.begin(), p.end() - 1);
    TestImage img(40, 20, 8);
    DrawRigOverlayOnPose(rig, shortV, p, {}, 0, 0, img.ref);
    DrawRigOverlayOnPose(rig, v, shortP, {}, 0, 0, img.ref);
    DrawRigOverlayOnPose(rig, v, {}, {}, 0, 0, img.ref);
    for (unsigned char b : img.bytes)
        EXPECT_EQ(b, 0);
    DrawRigOverlayOnPose(rig, v, p, {}, 0, 0, img.ref);
    int drawn = 0;
    for (unsigned char b : img.bytes)
        drawn += b != 0;
    EXPECT_GT(drawn, 100);
}

} // namespace
} // namespace zub

/*
 * Checks the canvas's surface rules with table-driven cases read back pixel by pixel: the coverage
 * blend and its clip, premultiplication in Clear, LerpColor's clamping and rounding, how Resize,
 * Attach, copies and moves pass buffers, clips and the stamp around, and how PushClip rounds,
 * clamps and cuts rectangles. Each test builds its own canvas, so the tests share no state.
 */
#include "canvas/canvas.h"

#include "testing/canvas/canvas_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CanvasBlend, CoverageBlendValues)
{
    struct Case {
        uint32_t before;
        uint32_t colour;
        double coverage;
        uint32_t after;
    };
    // White at coverage 0.5 gives 127.5 per byte, stored as 0x80. Coverage 0.001 gives 0.255,
    // which rounds to weight 0. 0x80FF0000 is blue at alpha 0x80 in the 0xAABBGGRR input order, so
    // it lands in the low byte of the ARGB pixel.
    const Case cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0.5, 0xFF808080},  // half white over black
        {0x00000000, 0xFFFFFFFF, 0.5, 0x80808080},  // over transparent: stays premultiplied
        {0xFF123456, 0xFF0000FF, 1.0, 0xFFFF0000},  // opaque red replaces the pixel
        {0x00000000, 0xFF0000FF, 2.0, 0xFFFF0000},  // above 1 counts as 1
        {0xFF123456, 0xFF0000FF, 0.001, 0xFF123456},  // weight 0
        {0xFF123456, 0xFF0000FF, -1.0, 0xFF123456},
        {0xFF123456, 0xFF0000FF, kNaN, 0xFF123456},
        {0xFF000000, 0x80FF0000, 1.0, 0xFF000080},  // half-transparent blue
    };
    for (const Case& c : cases) {
        Canvas canvas = FilledCanvas(4, 4, c.before);
        canvas.BlendPixel(1, 2, c.colour, c.coverage);
        EXPECT_EQ(PixelAt(canvas, 1, 2), c.after) << std::hex << c.colour << " at " << c.coverage;
        // (2, 1) is the target with x and y swapped, so a row and column mix-up in the pixel index
        // shows here.
        EXPECT_EQ(PixelAt(canvas, 2, 1), c.before);
    }
}

TEST(CanvasBlend, BlendPixelStaysInsideTheClip)
{
    Canvas canvas = FilledCanvas(10, 10, 0xFF000000);
    // The clip is half-open: right 6 and bottom 8 are excluded, so (6, 4) and (3, 8) lie just
    // outside it, as do the points to the left, above and off the canvas.
    canvas.PushClip(2, 3, 4, 5);  // {2, 3, 6, 8}
    for (auto [x, y] : {std::pair{6, 4}, std::pair{3, 8}, std::pair{1, 4}, std::pair{3, 2}, std::pair{-1, -1},
                        std::pair{100, 5}})
        canvas.BlendPixel(x, y, 0xFFFFFFFF, 1.0);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(canvas.pixels[k], 0xFF000000u);
    canvas.BlendPixel(5, 7, 0xFFFFFFFF, 1.0);
    EXPECT_EQ(PixelAt(canvas, 5, 7), 0xFFFFFFFFu);
}

TEST(CanvasBlend, ClearPremultipliesAndIgnoresTheClip)
{
    Canvas canvas = FilledCanvas(3, 2, 0xFF000000);
    canvas.PushClip(0, 0, 1, 1);
    // For 0x40808080, 0x80 times 0x40 over 255 is about 32.1, stored as 0x20. 0xFF2173FF is
    // opaque, so its bytes only move from RGBA to ARGB order.
    for (auto [colour, word] : {std::pair{0x80FF0000u, 0x80000080u}, std::pair{0x00FFFFFFu, 0u},
                                std::pair{0xFF2173FFu, 0xFFFF7321u}, std::pair{0x40808080u, 0x40202020u}}) {
        canvas.Clear(colour);
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(canvas.pixels[k], word) << std::hex << colour;
    }
}

TEST(CanvasBlend, LerpColor)
{
    struct Case {
        uint32_t a, b;
        double t;
        uint32_t result;
    };
    // 0.25 of 255 is 63.75, stored as 0x40. A t outside [0, 1] is clamped, and NaN keeps a.
    const Case cases[] = {
        {0xFF000000, 0xFF0000FF, 0.5, 0xFF000080},  // 127.5 rounds away from zero
        {0x00000000, 0xFFFFFFFF, 0.25, 0x40404040},
        {0x10203040, 0x50607080, -3.0, 0x10203040},
        {0x10203040, 0x50607080, 7.0, 0x50607080},
        {0x10203040, 0x50607080, kNaN, 0x10203040},
        {0xFF00FF00, 0x00FF00FF, 0.5, 0x80808080},  // falling bytes round away from zero too
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpColor(c.a, c.b, c.t), c.result) << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST(CanvasSurface, ResizeAndAttach)
{
    Canvas canvas;
    canvas.stamp = 7;
    // A width of 0 leaves no pixels even with height 5, so the three drawing calls below must do
    // nothing.
    canvas.Resize(-3, 5);
    EXPECT_EQ(canvas.width, 0);
    EXPECT_EQ(canvas.height, 5);
    EXPECT_EQ(canvas.pixels, nullptr);
    canvas.Clear(0xFFFFFFFF);
    canvas.FillRect(-10, -10, 100, 100, 0xFFFFFFFF);
    canvas.BlendPixel(0, 0, 0xFFFFFFFF, 1.0);

    canvas.PushClip(0, 0, 1, 1);
    canvas.Attach(nullptr, 10, 10);  // acts as Resize
    EXPECT_EQ(canvas.stamp, 7u);
    EXPECT_TRUE(canvas.clips.empty());
    ASSERT_EQ(canvas.ownPixels.size(), 100u);
    EXPECT_EQ(canvas.pixels, canvas.ownPixels.data());
    for (uint32_t p : canvas.ownPixels)
        ASSERT_EQ(p, 0xFF000000u);

    std::vector<uint32_t> buffer(12, 0x11111111);
    canvas.PushClip(1, 1, 1, 1);
    // Attach drops the stamp, the clips and the own pixels, and drawing then writes into the
    // caller's vector.
    canvas.Attach(buffer.data(), 4, 3);
    EXPECT_EQ(canvas.stamp, 0u);
    EXPECT_TRUE(canvas.clips.empty());
    EXPECT_TRUE(canvas.ownPixels.empty());
    EXPECT_EQ(canvas.pixels, buffer.data());
    canvas.FillRect(0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(buffer[0], 0xFFFFFFFFu);

    canvas.stamp = 9;
    canvas.Resize(4, 3);  // a fresh own buffer; the external one is left alone
    EXPECT_EQ(canvas.stamp, 9u);
    EXPECT_NE(canvas.pixels, buffer.data());
    // Clearing the new own buffer must leave the formerly attached buffer as it was drawn.
    canvas.Clear(0);
    EXPECT_EQ(buffer[0], 0xFFFFFFFFu);
    EXPECT_EQ(buffer[1], 0x11111111u);
    EXPECT_EQ(canvas.pixels[0], 0u);
}

TEST(CanvasSurface, CopyOwnsAndMoveKeepsTheBuffer)
{
    std::vector<uint32_t> buffer(6);
    for (size_t k = 0; k < buffer.size(); ++k)
        buffer[k] = 0xFF000000u + uint32_t(k);
    Canvas attached;
    attached.Attach(buffer.data(), 3, 2);
    attached.PushClip(1, 0, 1, 1);
    attached.stamp = 5;

    Canvas copy(attached);
    EXPECT_NE(copy.pixels, buffer.data());
    EXPECT_EQ(copy.pixels, copy.ownPixels.data());
    EXPECT_EQ(copy.ownPixels, buffer);
    EXPECT_EQ(copy.clips, attached.clips);
    EXPECT_EQ(copy.stamp, 5u);

    Canvas assigned;
    assigned.Resize(50, 50);
    // A 3 x 2 canvas assigned over a 50 x 50 one replaces its size and pixels. The self-assignment
    // and self-move that follow must leave pixels pointing into ownPixels.
    assigned = attached;
    EXPECT_EQ(assigned.ownPixels, buffer);
    EXPECT_EQ(assigned.width, 3);
    Canvas& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.ownPixels, buffer);
    assigned = std::move(self);
    EXPECT_EQ(assigned.ownPixels, buffer);
    EXPECT_EQ(assigned.pixels, assigned.ownPixels.data());

    // The move hands over the external pointer and leaves the source with no size, pixels or
    // clips, but the source keeps its stamp.
    Canvas moved(std::move(attached));
    EXPECT_EQ(moved.pixels, buffer.data());
    EXPECT_EQ(moved.width, 3);
    EXPECT_EQ(moved.stamp, 5u);
    EXPECT_EQ(moved.clips.size(), 1u);
    EXPECT_EQ(attached.width, 0);
    EXPECT_EQ(attached.height, 0);
    EXPECT_EQ(attached.pixels, nullptr);
    EXPECT_TRUE(attached.clips.empty());
    EXPECT_EQ(attached.stamp, 5u);

    // A moved owning canvas points into the buffer it took.
    Canvas owning = FilledCanvas(2, 2, 0xFF102030);
    const uint32_t* storage = owning.pixels;
    Canvas target;
    target = std::move(owning);
    EXPECT_EQ(target.pixels, storage);
    EXPECT_EQ(target.pixels, target.ownPixels.data());
    EXPECT_EQ(owning.pixels, nullptr);
    EXPECT_TRUE(owning.ownPixels.empty());
}

TEST(CanvasSurface, ClipStack)
{
    struct Case {
        double x, y, w, h;
        IRect below;  // pushed first, unless empty
        IRect pushed;
    };
    const IRect none{};
    // Rectangles round outward to every pixel they touch: 2.5 + 4.0 = 6.5 gives right 7, and 3.2 +
    // 1.1 = 4.3 gives bottom 5. Results are clamped to the canvas and cut to the clip below. A
    // rectangle that is not finite becomes an empty clip at the clip below's top-left corner, or
    // at the canvas origin when there is none.
    const Case cases[] = {
        {2.5, 3.2, 4.0, 1.1, none, {2, 3, 7, 5}},
        {10, 10, -5, -5, none, {10, 10, 10, 10}},  // collapses onto its left and top edge
        {0, 0, 50, 50, {20, 20, 100, 100}, {20, 20, 50, 50}},
        {-1e300, -1e300, 1e300, 2e300, none, {0, 0, 0, 100}},
        {-1e300, -1e300, 3e300, 3e300, none, {0, 0, 100, 100}},
        {1e300, 5, 10, 10, none, {100, 5, 100, 15}},
        {kNaN, 5, 10, 10, {20, 30, 60, 70}, {20, 30, 20, 30}},  // not finite: an empty clip
        {5, 5, kInf, 10, none, {0, 0, 0, 0}},
        {5, 5, 10, -kInf, none, {0, 0, 0, 0}},
        {99.5, 99.5, 10, 10, none, {99, 99, 100, 100}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.Resize(100, 100);
        if (c.below != none) {
            // This goes straight onto the stack, so the lower clip is used as written.
            canvas.clips.push_back(c.below);
        }
        canvas.PushClip(c.x, c.y, c.w, c.h);
        const IRect got = canvas.CurrentClip();
        EXPECT_EQ(got, c.pushed) << c.x << " " << c.y << " " << c.w << " " << c.h << ": " << got.left << " "
                                 << got.top << " " << got.right << " " << got.bottom;
    }

    Canvas canvas;
    canvas.Resize(30, 20);
    // With no clips, GetClip reports the whole canvas.
    canvas.PopClip();  // nothing to pop
    int x0, y0, x1, y1;
    canvas.GetClip(x0, y0, x1, y1);
    EXPECT_EQ((IRect{x0, y0, x1, y1}), (IRect{0, 0, 30, 20}));
    canvas.PushClip(5, 5, 10, 10);
    canvas.PushClip(0, 0, 8, 8);
    EXPECT_EQ(canvas.CurrentClip(), (IRect{5, 5, 8, 8}));
    canvas.PopClip();
    EXPECT_EQ(canvas.CurrentClip(), (IRect{5, 5, 15, 15}));
    canvas.PopClip();
    EXPECT_EQ(canvas.CurrentClip(), (IRect{0, 0, 30, 20}));
}

}  // namespace
}  // namespace zub

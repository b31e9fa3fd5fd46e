// SMART_RENDER's frames, run against an EffectMain: the host library's
// natively, the .aex's under Wine.
#pragma once

#include "host/render.h"
#include "testing/host/pre_render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zub::testing {

// A square 0..100 layer pixels of two triangles with one anchor.
inline Rig SquareRig()
{
    Rig rig;
    rig.layerWidth = 100;
    rig.layerHeight = 100;
    rig.vertices = {0, 0, 100, 0, 100, 100, 0, 100};
    rig.triangles = {0, 1, 2, 0, 2, 3};
    rig.pins = {{50, 25, 0, 0.5f, 0.25f, 0.25f}};
    rig.chains = {{0, 1}};
    return rig;
}

// A pattern that differs in every channel of every pixel.
inline void Pattern(testhost::TestWorld& world)
{
    for (int32_t y = 0; y < world.world.height; ++y)
        for (int32_t x = 0; x < world.world.width; ++x)
            world.Set(x, y, 0.5 + 0.5 * ((x + y) % 2), (x % 7) / 7.0, (y % 5) / 5.0, ((x * y) % 11) / 11.0);
}

// Output pixel (x, y) of a frame, against the input pixel at the same
// output-buffer position (transparent outside the input).
inline void ExpectInputInPlace(const testhost::TestWorld& out, const IRect& outRect, const testhost::TestWorld* in,
                               const IRect& inRect, const IRect& region, double tolerance, const char* what)
{
    int wrong = 0;
    for (int32_t y = region.top; y < region.bottom; ++y)
        for (int32_t x = region.left; x < region.right; ++x) {
            double got[4], want[4] = {0, 0, 0, 0};
            out.Get(x - outRect.left, y - outRect.top, got);
            const int32_t ix = x - inRect.left, iy = y - inRect.top;
            if (in && ix >= 0 && iy >= 0 && ix < in->world.width && iy < in->world.height)
                in->Get(ix, iy, want);
            for (int c = 0; c < 4; ++c)
                wrong += std::fabs(got[c] - want[c]) > tolerance;
        }
    EXPECT_EQ(wrong, 0) << what;
}

// At each depth: a pass-through frame copies the input into place, a rigged
// frame at rest resamples it unchanged.
inline void ExpectRenderFrames(PF_EffectMainPtr effectMain)
{
    for (const int32_t depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        {
            PreRenderEffect e(effectMain);
            e.host.input.bounds = {-20, 10, 180, 90};
            ASSERT_EQ(e.Pre({0, 0, 160, 120}), PF_Err_NONE);
            const PreRenderData& r = *e.Record();
            ASSERT_EQ(r.mode, kFramePassThrough);
            e.host.inputWorld = std::make_unique<testhost::TestWorld>(r.inputRect.right - r.inputRect.left,
                                                                      r.inputRect.bottom - r.inputRect.top, depth);
            Pattern(*e.host.inputWorld);
            ASSERT_EQ(r.resultRect, (IRect{0, 10, 160, 90}));
            e.host.outputWorld = std::make_unique<testhost::TestWorld>(160, 80, depth);
            ASSERT_EQ(e.host.Render(effectMain), PF_Err_NONE);
            ExpectInputInPlace(*e.host.outputWorld, r.resultRect, e.host.inputWorld.get(), r.inputRect, r.resultRect,
                               0, "pass-through");
            EXPECT_EQ(e.host.Unreleased(), "");
        }
        {
            PreRenderEffect e(effectMain);
            e.SetRig(SquareRig());
            ASSERT_EQ(e.Pre({0, 0, 160, 120}), PF_Err_NONE);
            const PreRenderData& r = *e.Record();
            ASSERT_EQ(r.mode, kFrameRigged);
            ASSERT_EQ(r.resultRect, (IRect{0, 0, 101, 101}));
            e.host.inputWorld = std::make_unique<testhost::TestWorld>(r.inputRect.right - r.inputRect.left,
                                                                      r.inputRect.bottom - r.inputRect.top, depth);
            Pattern(*e.host.inputWorld);
            e.host.outputWorld = std::make_unique<testhost::TestWorld>(101, 101, depth);
            ASSERT_EQ(e.host.Render(effectMain), PF_Err_NONE);
            // Inside the square the frame is its input; the bilinear taps
            // at pixel centres are exact.
            ExpectInputInPlace(*e.host.outputWorld, r.resultRect, e.host.inputWorld.get(), r.inputRect,
                               {1, 1, 99, 99}, depth == 8 ? 0.5 / 255 : 1e-6, "rigged at rest");
            EXPECT_EQ(e.host.Unreleased(), "");
        }
    }
}

}  // namespace zub::testing

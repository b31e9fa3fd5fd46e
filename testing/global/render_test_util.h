// The Global Controls effect's pre-render and pass-through tables, run
// against an EffectMain: the library's natively, the .aex's under Wine.
#pragma once

#include "testhost/effect_fixture.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace zub::testing {

// A world whose every pixel byte differs from its neighbours'.
inline std::unique_ptr<testhost::TestWorld> PatternWorld(int32_t width, int32_t height, int32_t depth)
{
    // Each of the `height` rows holds `width * BytesPerPixel()` pattern bytes, so the fill covers
    // every channel of every pixel at any depth.
    auto world = std::make_unique<testhost::TestWorld>(width, height, depth);
    const int32_t bytes = width * world->BytesPerPixel();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t k = 0; k < bytes; ++k)
            world->Row(y)[k] = uint8_t(1 + (y * 31 + k * 7) % 251);
    return world;
}

// What the output must hold: pixel (x, y) is input pixel (x - dx, y + dy)
// where that exists, with dx = input left - output left and dy = output top
// - input top; every other pixel 0.
inline std::vector<uint8_t> ShiftedCopy(const testhost::TestWorld& input, int32_t width, int32_t height, int32_t dx,
                                        int32_t dy)
{
    // The result is packed tightly, `width * b` bytes per row with no padding, and starts all
    // zero, so any pixel with no source stays 0.
    const int32_t b = input.BytesPerPixel();
    std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(b), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Take dx=2, dy=1: output (2, 0) reads input (0, 1), and output columns 0 and 1 have
            // no source.
            const int32_t sx = x - dx, sy = y + dy;
            // The source must lie inside the input's own width and height. The output size is
            // passed separately and may differ.
            if (sx >= 0 && sx < input.world.width && sy >= 0 && sy < input.world.height)
                std::memcpy(&out[(size_t(y) * size_t(width) + size_t(x)) * size_t(b)], input.Row(sy) + sx * b,
                            size_t(b));
        }
    return out;
}

// The record as SMART_PRE_RENDER writes it.
struct GlobalRects {
    // Four values in left, top, right, bottom order, matching `wanted` below. The record is read
    // by its bytes, so this layout must match what the effect stores.
    int32_t input[4];
    int32_t output[4];
};

// Pre-render must check out layer 0 exactly once, clip the request to the layer, and leave a
// record whose input and output rectangles are both that clip. A failed checkout must return its
// error and leave no record.
inline void ExpectGlobalPreRender(PF_EffectMainPtr effectMain)
{
    {
        SCOPED_TRACE("the request inside the layer and across its edge");
        SetUpEffect e(effectMain);
        // A 64x48 solid layer, with time values that the checkout must carry through, so `time` is
        // expected to be 70.
        e.host.input.bounds = {0, 0, 64, 48};
        e.host.input.solid = 1;
        e.host.in_data.current_time = 70;
        e.host.in_data.time_step = 2;
        e.host.in_data.time_scale = 30;
        // The second request pokes past the left and bottom edges. It must clip to {0, 8, 20, 48}.
        for (const PF_Rect request : {PF_Rect{0, 0, 64, 48}, PF_Rect{-10, 8, 20, 100}}) {
            // Cleared on each pass so that the single-checkout check counts only this request's
            // checkouts.
            e.host.ClearLayerCheckouts();
            ASSERT_EQ(e.host.PreRender(e.main, request), PF_Err_NONE);
            const std::vector<testhost::LayerCheckout> checkouts = e.host.LayerCheckouts();
            ASSERT_EQ(checkouts.size(), 1u);
            EXPECT_EQ(checkouts[0].index, 0);
            EXPECT_EQ(checkouts[0].checkoutId, 0);
            EXPECT_EQ(checkouts[0].time, 70);
            // The layer is requested with the host's own output request, byte for byte.
            EXPECT_EQ(std::memcmp(&checkouts[0].request, &e.host.preRenderInput.output_request,
                                  sizeof(PF_RenderRequest)),
                      0);
            const PF_PreRenderOutput& out = e.host.preRenderOutput;
            const PF_Rect want{std::max(request.left, 0), std::max(request.top, 0), std::min(request.right, 64),
                               std::min(request.bottom, 48)};
            EXPECT_EQ(std::memcmp(&out.result_rect, &want, sizeof want), 0);
            // The maximum result is the whole layer whatever was requested.
            EXPECT_EQ(out.max_result_rect.right, 64);
            EXPECT_EQ(out.max_result_rect.bottom, 48);
            EXPECT_EQ(out.solid, 1);
            EXPECT_EQ(out.flags, 0);
            ASSERT_NE(out.pre_render_data, nullptr);
            ASSERT_NE(out.delete_pre_render_data_func, nullptr);
            GlobalRects rects;
            // The record is read through a byte copy into the expected layout.
            std::memcpy(&rects, out.pre_render_data, sizeof rects);
            const int32_t wanted[4] = {want.left, want.top, want.right, want.bottom};
            // Equal input and output rectangles mean that rendering with this record is a plain
            // copy with no shift.
            EXPECT_EQ(std::memcmp(rects.input, wanted, sizeof wanted), 0);
            EXPECT_EQ(std::memcmp(rects.output, wanted, sizeof wanted), 0);
        }
        EXPECT_EQ(e.host.Calls("GuidMixInPtr"), 0);
        // Both passes' records stay alive until the host deletes them.
        EXPECT_EQ(e.host.LivePreRenderData(), 2);
        e.host.DeletePreRenderData();
        EXPECT_EQ(e.host.LivePreRenderData(), 0);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    // The first `checkout_layer` call fails. Cancel and out-of-memory alike must come back
    // unchanged with no record made.
    for (const PF_Err error : {PF_Interrupt_CANCEL, PF_Err_OUT_OF_MEMORY}) {
        SCOPED_TRACE(error);
        SetUpEffect e(effectMain);
        e.host.FailCall("checkout_layer", 1, error);
        EXPECT_EQ(e.host.PreRender(e.main, {0, 0, 64, 48}), error);
        EXPECT_EQ(e.host.preRenderOutput.pre_render_data, nullptr);
        EXPECT_EQ(e.host.LivePreRenderData(), 0);
    }
}

// In every mode the host may call in, set-up, pre-render and render give
// the exact copy and hand the host's mode back.
inline void ExpectGlobalCommandsInEveryCallMode(PF_EffectMainPtr effectMain)
{
    // The same run is repeated under each call mode the host offers.
    for (const testhost::CallMode& m : testhost::CallModes()) {
        SCOPED_TRACE(m.name);
        SetUpEffect e(effectMain);
        e.host.callMode = m.mode;
        // Global set-up is run before the effect's own set-up.
        EXPECT_EQ(e.host.Run(e.main, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(e.Setup(), PF_Err_NONE);
        e.host.input.bounds = {0, 0, 37, 23};
        // A 37x23 layer at 32 bits. The request {-5, 3, 30, 40} clips to a 30x20 area.
        e.host.layerPixels = PatternWorld(37, 23, 32);
        ASSERT_EQ(e.host.PreRender(e.main, {-5, 3, 30, 40}), PF_Err_NONE);
        ASSERT_EQ(e.host.RenderFrame(e.main, 32), PF_Err_NONE);
        ASSERT_TRUE(e.host.inputWorld && e.host.outputWorld);
        // The whole output buffer must equal the checked-out input buffer.
        EXPECT_EQ(e.host.outputWorld->Pixels(), e.host.inputWorld->Pixels());
        // The record is deleted before checking that nothing was left acquired.
        e.host.DeletePreRenderData();
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

inline void ExpectGlobalPassThrough(PF_EffectMainPtr effectMain)
{
    // Through the pre-render, at every depth: an exact copy.
    for (const int32_t depth : {8, 16, 32}) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        SetUpEffect e(effectMain);
        e.host.input.bounds = {0, 0, 37, 23};
        e.host.layerPixels = PatternWorld(37, 23, depth);
        ASSERT_EQ(e.host.PreRender(e.main, {-5, 3, 30, 40}), PF_Err_NONE);
        ASSERT_EQ(e.host.RenderFrame(e.main, depth), PF_Err_NONE);
        ASSERT_TRUE(e.host.inputWorld && e.host.outputWorld);
        // The clipped request gives this size: right 30 minus left 0, and bottom 23 minus top 3.
        EXPECT_EQ(e.host.outputWorld->world.width, 30);
        EXPECT_EQ(e.host.outputWorld->world.height, 20);
        EXPECT_EQ(e.host.outputWorld->Pixels(), e.host.inputWorld->Pixels());
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    // A record whose rectangles differ moves the input; what it does not
    // cover is 0. Without the World suite every world counts as 8 bits.
    const struct {
        const char* what;
        GlobalRects rects;
        int32_t depth;
        bool worldSuite;
    } rows[] = {
        {"right and down", {{2, 0, 0, 0}, {0, 1, 0, 0}}, 16, true},
        {"left and up", {{-3, 4, 0, 0}, {0, 1, 0, 0}}, 32, true},
        {"no overlap", {{100, 0, 0, 0}, {0, 0, 0, 0}}, 8, true},
        {"below", {{0, -50, 0, 0}, {0, 0, 0, 0}}, 8, true},
        {"no World suite", {{1, 0, 0, 0}, {0, 0, 0, 0}}, 8, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetUpEffect e(effectMain);
        if (!r.worldSuite)
            e.host.RemoveSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
        // Input and output sizes differ (11x7 against 13x9), so the copy is bounded by both.
        e.host.inputWorld = PatternWorld(11, 7, r.depth);
        e.host.outputWorld = std::make_unique<testhost::TestWorld>(13, 9, r.depth);
        // Filled with 0xAB so that any pixel the render fails to clear or copy shows up against
        // the expected 0.
        e.host.outputWorld->Fill(0xAB);
        GlobalRects rects = r.rects;
        // The host passes this local record to Render in place of one made by pre-render.
        e.host.preRenderOutput.pre_render_data = &rects;
        ASSERT_EQ(e.host.Render(e.main), PF_Err_NONE);
        // "right and down" gives dx = 2 - 0 = 2 and dy = 1 - 0 = 1. "no overlap" gives dx = 100,
        // so the whole output must be 0.
        const int32_t dx = rects.input[0] - rects.output[0], dy = rects.output[1] - rects.input[1];
        EXPECT_EQ(e.host.outputWorld->Pixels(), ShiftedCopy(*e.host.inputWorld, 13, 9, dx, dy));
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    // Failures: an interruption is returned with the output untouched;
    // another input error, or no input world, gives a transparent output; a
    // failed output checkout is returned with the input checked back in.
    const struct {
        const char* what;
        const char* call;
        PF_Err error;
        bool inputWorld;
        PF_Err result;
        // -1 expects the 0xAB prefill to survive. Otherwise every output byte must equal this
        // value.
        int fill;  // what the output holds afterwards, -1: unchanged
    } failures[] = {
        {"interrupted", "checkout_layer_pixels", PF_Interrupt_CANCEL, true, PF_Interrupt_CANCEL, -1},
        {"input refused", "checkout_layer_pixels", PF_Err_OUT_OF_MEMORY, true, PF_Err_NONE, 0},
        {"no input world", "", 0, false, PF_Err_NONE, 0},
        {"output refused", "checkout_output", PF_Err_OUT_OF_MEMORY, true, PF_Err_OUT_OF_MEMORY, -1},
        {"output interrupted", "checkout_output", PF_Interrupt_CANCEL, true, PF_Interrupt_CANCEL, -1},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        SetUpEffect e(effectMain);
        e.host.input.bounds = {0, 0, 16, 8};
        e.host.layerPixels = PatternWorld(16, 8, 8);
        // Pre-render runs first so that Render has a real record with equal rectangles.
        ASSERT_EQ(e.host.PreRender(e.main, {0, 0, 16, 8}), PF_Err_NONE);
        e.host.inputWorld = f.inputWorld ? PatternWorld(16, 8, 8) : nullptr;
        e.host.outputWorld = std::make_unique<testhost::TestWorld>(16, 8, 8);
        e.host.outputWorld->Fill(0xAB);
        // An empty call name means nothing is made to fail, as in the "no input world" row.
        if (*f.call)
            e.host.FailCall(f.call, 1, f.error);
        EXPECT_EQ(e.host.Render(e.main), f.result);
        // 16x8 pixels at 4 bytes each for the 8-bit worlds, all holding the same byte.
        const std::vector<uint8_t> want(size_t(16 * 8 * 4), uint8_t(f.fill < 0 ? 0xAB : f.fill));
        EXPECT_EQ(e.host.outputWorld->Pixels(), want);
        // Even on failure, nothing may be left checked out. This covers the input after a refused
        // output.
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        // With no record set, a 0x0 output must still succeed, and a 4x4 one must come out as an
        // exact copy of the input.
        SCOPED_TRACE("an empty output, no record");
        SetUpEffect e(effectMain);
        e.host.inputWorld = PatternWorld(4, 4, 8);
        e.host.outputWorld = std::make_unique<testhost::TestWorld>(0, 0, 8);
        EXPECT_EQ(e.host.Render(e.main), PF_Err_NONE);
        e.host.outputWorld = std::make_unique<testhost::TestWorld>(4, 4, 8);
        EXPECT_EQ(e.host.Render(e.main), PF_Err_NONE);
        EXPECT_EQ(e.host.outputWorld->Pixels(), e.host.inputWorld->Pixels());
        EXPECT_EQ(e.host.Unreleased(), "");
    }
}

}  // namespace zub::testing

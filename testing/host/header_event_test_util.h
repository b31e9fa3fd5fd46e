// The EVENT command's table, run against an EffectMain: the host library's
// natively, the .aex's under Wine.
#pragma once

#include "testing/host/params_test_util.h"

#include "canvas/controls_header.h"
#include "rig/rig_format.h"
#include "testing/canvas/controls_header_test_util.h"
#include "testing/rig/rig_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zub::testing {

// An effect set up in a stand-in host, ready for header events.
struct HeaderRun : SetUpEffect {
    // A fresh HeaderRun per case means each case's counts of images, Drawbot calls and acquired
    // suites belong to that case alone.
    explicit HeaderRun(PF_EffectMainPtr effectMain) : SetUpEffect(effectMain) { EXPECT_EQ(Setup(), PF_Err_NONE); }

    // The default frame is a 320 by 30 panel at scale 1, and index 1 is the header's index. The
    // event record is kept in `extra` so Handled() can read its out flags after the call.
    PF_Err Draw(PF_Rect frame = {10, 20, 330, 50}, PF_ParamIndex index = 1, PF_EventType type = PF_Event_DRAW)
    {
        extra = host.PanelEvent(frame, index, type);
        return host.Event(main, extra);
    }
    // Reads the flag from whatever record is in `extra`, so it is only meaningful after Draw, or
    // after a test assigns `extra` and calls host.Event itself.
    bool Handled() const { return (extra.evt_out_flags & PF_EO_HANDLED_EVENT) != 0; }
    // Swaps the Rig Data handle for one holding `bytes`, disposing the old handle first so the
    // swap leaves nothing for ExpectClean to find.
    void StoreRig(const std::vector<uint8_t>& bytes)
    {
        PF_ArbitraryH& value = host.Param(kParamRigData).u.arb_d.value;
        host.DisposeHandle(value);
        value = host.NewHandle(bytes);
    }
    // The Pixels cases show what these give: rank -1 still draws the unlinked sample status; rank
    // 0 with mode 1 draws it linked; rank 4 with mode 2.4 draws linked with Adjust and rank 4.
    void Follow(double rank, double mode)
    {
        Checkbox(kParamUseGlobalControls) = 1;
        Slider(kParamGlobalRank) = rank;
        Slider(kParamGlobalMirror + kRowMode) = mode;
    }
    // Every suite and image given back, every push popped, no handle locked.
    void ExpectClean()
    {
        EXPECT_EQ(host.Unreleased(), "");
        EXPECT_EQ(host.drawbot.Unbalanced(), "");
        EXPECT_EQ(host.LockedHandles(), 0);
    }

    // Value-initialized so Handled() reads false before any event has run.
    PF_EventExtra extra{};
};

// Only a DRAW in the effect window, for index 0 or 1 and with a drawing context, is handled. It
// makes exactly one image and acquires the Draw suite once; every other case passes through
// unhandled with nothing drawn.
inline void ExpectHeaderEventFilter(PF_EffectMainPtr effectMain)
{
    struct Case {
        const char* what;
        PF_EventType type;
        PF_WindowType window;
        PF_ParamIndex index;
        bool context;
        bool draws;
    };
    const Case cases[] = {
        {"draw, header", PF_Event_DRAW, PF_Window_EFFECT, 1, true, true},
        {"draw, index 0", PF_Event_DRAW, PF_Window_EFFECT, 0, true, true},
        {"draw, another parameter", PF_Event_DRAW, PF_Window_EFFECT, 2, true, false},
        {"draw, composition window", PF_Event_DRAW, PF_Window_COMP, 1, true, false},
        {"draw, layer window", PF_Event_DRAW, PF_Window_LAYER, 1, true, false},
        {"draw, no context", PF_Event_DRAW, PF_Window_EFFECT, 1, false, false},
        {"click", PF_Event_DO_CLICK, PF_Window_EFFECT, 1, true, false},
        {"drag", PF_Event_DRAG, PF_Window_EFFECT, 1, true, false},
        {"cursor", PF_Event_ADJUST_CURSOR, PF_Window_EFFECT, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderRun run(effectMain);
        run.host.effectWindow.w_type = c.window;
        run.extra = run.host.PanelEvent({10, 20, 330, 50}, c.index, c.type);
        // Cleared after PanelEvent builds the record, standing for a host that sends no drawing
        // context.
        if (!c.context)
            run.extra.contextH = nullptr;
        EXPECT_EQ(run.host.Event(effectMain, run.extra), PF_Err_NONE);
        EXPECT_EQ(run.Handled(), c.draws);
        EXPECT_EQ(run.host.drawbot.images.size(), c.draws ? 1u : 0u);
        EXPECT_EQ(run.host.Acquired(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1), c.draws ? 1 : 0);
        run.ExpectClean();
    }
    {
        SCOPED_TRACE("no extra record");
        HeaderRun run(effectMain);
        // The EVENT command with a null extra pointer must still return no error and leave nothing
        // acquired.
        EXPECT_EQ(run.host.Run(effectMain, PF_Cmd_EVENT, nullptr), PF_Err_NONE);
        run.ExpectClean();
    }
}

// The image is the frame's size times the display scale, rounded away from zero. Of the tested
// scales, 1.5, 2 and 4 are used, while 0.5, 8 and NaN draw at 1. A 5 by 5 frame draws; a side of
// 4, or an inverted frame, draws nothing.
inline void ExpectHeaderEventSizes(PF_EffectMainPtr effectMain)
{
    struct Case {
        PF_Rect frame;
        float display;
        bool surfaceTwo;
        bool draws;
        int width, height;
        float scale;  // what the image is drawn at
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{10, 20, 330, 50}, 1.0f, true, true, 320, 30, 1.0f},
        {{0, 0, 5, 5}, 1.0f, true, true, 5, 5, 1.0f},
        {{0, 0, 4, 100}, 1.0f, true, false, 0, 0, 1.0f},
        {{0, 0, 100, 4}, 1.0f, true, false, 0, 0, 1.0f},
        {{30, 0, 26, 50}, 1.0f, true, false, 0, 0, 1.0f},  // inverted
        {{10, 20, 330, 50}, 2.0f, true, true, 640, 60, 2.0f},
        {{10, 20, 331, 49}, 1.5f, true, true, 482, 44, 1.5f},  // 481.5 and 43.5 round away from zero
        {{10, 20, 330, 50}, 4.0f, true, true, 1280, 120, 4.0f},
        {{10, 20, 330, 50}, 0.5f, true, true, 320, 30, 1.0f},
        {{10, 20, 330, 50}, 8.0f, true, true, 320, 30, 1.0f},
        {{10, 20, 330, 50}, nan, true, true, 320, 30, 1.0f},
        {{10, 20, 330, 50}, 2.0f, false, true, 320, 30, 1.0f},  // Surface 1: no scale query
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame.left << "," << c.frame.top << "," << c.frame.right << ","
                                          << c.frame.bottom << " at " << c.display << (c.surfaceTwo ? "" : " (v1)"));
        HeaderRun run(effectMain);
        run.host.drawbot.displayScale = c.display;
        // Without Surface 2 the effect takes version 1, which has no scale query, so a display
        // scale of 2 still draws at 1.
        if (!c.surfaceTwo)
            run.host.RemoveSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2);
        EXPECT_EQ(run.Draw(c.frame), PF_Err_NONE);
        EXPECT_EQ(run.Handled(), c.draws);
        run.ExpectClean();
        EXPECT_EQ(run.host.Acquired(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1), c.surfaceTwo ? 0 : 1);
        // The scale is asked for only when Surface 2 is there and the frame is big enough to draw.
        EXPECT_EQ(run.host.Calls("GetTransformToScreenScale") > 0, c.surfaceTwo && c.draws);
        const testhost::Drawbot& d = run.host.drawbot;
        if (!c.draws) {
            EXPECT_TRUE(d.images.empty());
            EXPECT_TRUE(d.calls.empty());
            continue;
        }
        ASSERT_EQ(d.images.size(), 1u);
        EXPECT_EQ(d.images[0].width, c.width);
        EXPECT_EQ(d.images[0].height, c.height);
        EXPECT_EQ(d.images[0].rowBytes, 4 * c.width);
        EXPECT_EQ(d.images[0].layout, kDRAWBOT_PixelLayout_32BGRA_Premul);
        EXPECT_EQ(d.images[0].bytes, HeaderBytes(c.width, c.height, c.scale, HeaderStatus{}));
        std::vector<std::string> order;
        for (const testhost::DrawbotCall& call : d.calls)
            order.push_back(call.what);
        // At scale 2 the image is 640 by 60 and drawn under a 0.5 diagonal transform, so on screen
        // it covers the 320 by 30 frame. At scale 1 the transform step is left out.
        if (c.scale == 1.0f) {
            EXPECT_EQ(order, (std::vector<std::string>{"push", "draw", "pop"}));
        } else {
            ASSERT_EQ(order, (std::vector<std::string>{"push", "transform", "draw", "pop"}));
            const DRAWBOT_MatrixF32 m = d.calls[1].matrix;
            const float inverse = 1.0f / c.scale;
            EXPECT_EQ(m.mat[0][0], inverse);
            EXPECT_EQ(m.mat[1][1], inverse);
            EXPECT_EQ(m.mat[2][2], 1.0f);
            for (auto [r, k] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 0}, std::pair{1, 2}, std::pair{2, 0},
                                std::pair{2, 1}})
                EXPECT_EQ(m.mat[r][k], 0.0f);
        }
        // In both orders the draw is the call just before the pop.
        const testhost::DrawbotCall& draw = d.calls[d.calls.size() - 2];
        EXPECT_EQ(draw.image, 0);
        EXPECT_EQ(draw.alpha, 1.0f);
        // The origin is given in the scaled space. Frame left 10 at scale 2 gives 20, which the
        // 0.5 transform brings back to 10.
        EXPECT_EQ(draw.origin.x, float(c.frame.left) * c.scale);
        EXPECT_EQ(draw.origin.y, float(c.frame.top) * c.scale);
    }
}

// Each status is drawn twice, once with BGRA supported and once without, and compared byte for
// byte against HeaderBytes built with the same layout switch.
inline void ExpectHeaderEventPixels(PF_EffectMainPtr effectMain)
{
    const PF_Rect frame{0, 0, 360, 32};
    std::vector<uint8_t> junk = EncodeRig(SampleRig());
    // Forty bytes of an encoded rig do not decode, which the header shows as the damaged status.
    junk.resize(40);  // cut short: does not decode
    const HeaderStatus sample = RigStatus(3, 1, 6, 4);
    HeaderStatus damaged{};
    damaged.damaged = true;
    HeaderStatus linked = sample;
    linked.linked = true;
    HeaderStatus adjust = linked;
    adjust.globalRank = 4;
    adjust.adjust = true;
    struct Case {
        const char* what;
        std::vector<uint8_t> rig;  // empty: the default value as set up
        // A NaN rank means Follow is not called. A NaN mode with rank 0 still draws linked, as
        // Replace does.
        double rank, mode;          // Use Global Controls on when rank is not NaN
        HeaderStatus status;
    };
    const double off = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"default rig", {}, off, 1, HeaderStatus{}},
        {"sample rig", EncodeRig(SampleRig()), off, 1, sample},
        {"damaged rig", junk, off, 1, damaged},
        {"following, rank -1: not yet", EncodeRig(SampleRig()), -1, 2, sample},
        {"following, rank 0, Replace", EncodeRig(SampleRig()), 0, 1, linked},
        {"following, rank 4, Adjust", EncodeRig(SampleRig()), 4, 2.4, adjust},
        {"following, Mode not a number", EncodeRig(SampleRig()), 0, off, linked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (DRAWBOT_Boolean bgra : {DRAWBOT_Boolean(1), DRAWBOT_Boolean(0)}) {
            HeaderRun run(effectMain);
            // With BGRA unsupported, the image must be handed over in the ARGB premultiplied
            // layout instead.
            run.host.drawbot.supportsBgra = bgra;
            if (!c.rig.empty())
                run.StoreRig(c.rig);
            if (!std::isnan(c.rank))
                run.Follow(c.rank, c.mode);
            EXPECT_EQ(run.Draw(frame), PF_Err_NONE);
            EXPECT_TRUE(run.Handled());
            run.ExpectClean();
            ASSERT_EQ(run.host.drawbot.images.size(), 1u);
            const testhost::DrawbotImage& image = run.host.drawbot.images[0];
            const std::vector<uint8_t> want = HeaderBytes(360, 32, 1.0, c.status, !bgra);
            EXPECT_EQ(image.layout, bgra ? kDRAWBOT_PixelLayout_32BGRA_Premul : kDRAWBOT_PixelLayout_32ARGB_Premul);
            EXPECT_TRUE(image.bytes == want);
        }
    }
}

inline void ExpectHeaderEventFailures(PF_EffectMainPtr effectMain)
{
    // The second column is only the version text for the trace and for the single-digit parse
    // below; Surface is missing at both versions, since either one alone would let the draw go on.
    const char* suites[][2] = {{kPFEffectCustomUISuite, "2"},
                               {kDRAWBOT_DrawSuite, "1"},
                               {kDRAWBOT_SupplierSuite, "1"},
                               {kDRAWBOT_SurfaceSuite, "2 and 1"}};
    for (const auto& suite : suites) {
        SCOPED_TRACE(::testing::Message() << "without " << suite[0] << " " << suite[1]);
        HeaderRun run(effectMain);
        const std::string name = suite[0];
        if (name == kDRAWBOT_SurfaceSuite) {
            run.host.RemoveSuite(kDRAWBOT_SurfaceSuite, 2);
            run.host.RemoveSuite(kDRAWBOT_SurfaceSuite, 1);
        } else {
            // The version is taken from the text's first character, so "2" gives 2 and "1" gives
            // 1.
            run.host.RemoveSuite(suite[0], suite[1][0] - '0');
        }
        EXPECT_EQ(run.Draw(), PF_Err_NONE);
        EXPECT_FALSE(run.Handled());
        EXPECT_TRUE(run.host.drawbot.images.empty());
        run.ExpectClean();
    }
    // A failed call ends the event without the flag, with the suites and any
    // image released and every push popped.
    for (const char* call : {"PF_GetDrawingReference", "GetSupplier", "GetSurface", "NewImageFromBuffer",
                             "PushStateStack", "Transform", "DrawImage", "PopStateStack", "AcquireSuite"}) {
        SCOPED_TRACE(call);
        HeaderRun run(effectMain);
        // A display scale of 2 puts Transform on the path, so its failure case is reached as well.
        run.host.drawbot.displayScale = 2.0f;
        run.host.FailCall(call, 1, 7);
        EXPECT_EQ(run.Draw(), PF_Err_NONE);
        EXPECT_FALSE(run.Handled());
        // Every push that succeeded was followed by a pop (which the host
        // may refuse), every image released once.
        EXPECT_EQ(run.host.Calls("PopStateStack"), run.host.drawbot.Count("push"));
        for (const testhost::DrawbotImage& image : run.host.drawbot.images)
            EXPECT_EQ(image.releases, 1);
        EXPECT_EQ(run.host.Unreleased(), "");
        EXPECT_EQ(run.host.drawbot.badReleases, 0);
    }
    // A failed scale query draws at 1; a failed layout query keeps BGRA.
    for (const char* call : {"GetTransformToScreenScale", "SupportsPixelLayoutBGRA"}) {
        SCOPED_TRACE(call);
        HeaderRun run(effectMain);
        run.host.drawbot.displayScale = 2.0f;
        run.host.drawbot.supportsBgra = 0;
        run.host.FailCall(call, 1, 7);
        EXPECT_EQ(run.Draw(), PF_Err_NONE);
        EXPECT_TRUE(run.Handled());
        run.ExpectClean();
        ASSERT_EQ(run.host.drawbot.images.size(), 1u);
        // With supportsBgra at 0, a failed scale query gives a 320-wide ARGB image. A failed
        // layout query gives a 640-wide image that keeps BGRA.
        const bool scaleFailed = std::string(call) == "GetTransformToScreenScale";
        EXPECT_EQ(run.host.drawbot.images[0].width, scaleFailed ? 320 : 640);
        EXPECT_EQ(run.host.drawbot.images[0].layout,
                  scaleFailed ? kDRAWBOT_PixelLayout_32ARGB_Premul : kDRAWBOT_PixelLayout_32BGRA_Premul);
    }
    // Entries the host left null.
    {
        HeaderRun run(effectMain);
        // A null PopStateStack is caught before any Drawbot call, so nothing is pushed that could
        // not be popped.
        run.host.Suite<DRAWBOT_SurfaceSuite2>(kDRAWBOT_SurfaceSuite, 2)->PopStateStack = nullptr;
        EXPECT_EQ(run.Draw(), PF_Err_NONE);
        EXPECT_FALSE(run.Handled());
        EXPECT_TRUE(run.host.drawbot.calls.empty());
        run.ExpectClean();
    }
    {
        HeaderRun run(effectMain);
        // Without the drawing reference there is nothing to draw on: the event ends unhandled with
        // every suite given back.
        run.host.Suite<PF_EffectCustomUISuite2>(kPFEffectCustomUISuite, 2)->PF_GetDrawingReference = nullptr;
        EXPECT_EQ(run.Draw(), PF_Err_NONE);
        EXPECT_FALSE(run.Handled());
        run.ExpectClean();
    }
}

}  // namespace zub::testing

/*
 * Exercises SmartRender through a simulated host: each test runs the effect's real pre-render (or
 * injects a record of its own), gives the host input and output worlds, renders, and checks
 * pixels, returned errors, host call counts and that every checkout was checked in. RecordEffect
 * renders from a hand-made PreRenderData; SquareFrame pre-renders the square rig over a 160 by 120
 * request and sizes both worlds from that record. The tests cover pass-through placement at three
 * depths, a moved rest frame, threaded and in-turn bands, error paths, the rig overlay, checkout
 * failures and how the pixel depth is read.
 */
#include "host/render.h"
#include "testing/host/float_mode_test_util.h"
#include "testing/host/render_test_util.h"

#include "host/entry.h"

#include "render/rig_overlay.h"
#include "sim/sim_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace zub {
namespace {

using testhost::TestWorld;
using testing::PreRenderEffect;

TEST(SmartRender, Frames) { testing::ExpectRenderFrames(&EffectMain); }

TEST(SmartRender, TheSameFramesWhateverFloatingPointModeTheHostCallsIn)
{
    // Every frame simulated from the start, so that each mode runs the
    // whole simulation and the default mode's frames are made afresh.
    SimCache& cache = SimCache::Instance();
    // The cache is a process-wide singleton, so its budget is saved here and restored afterwards
    // for the later tests.
    const uint64_t budget = cache.Budget();
    // A budget of 0 keeps no simulated frames to reuse.
    cache.SetBudget(0);
    testing::ExpectTheDefaultModesFramesInEveryCallMode(&EffectMain, true);
    cache.SetBudget(budget);
}

// A frame rendered from a record of the test's own.
struct RecordEffect : PreRenderEffect {
    RecordEffect() : PreRenderEffect(&EffectMain) {}
    PF_Err Render(PreRenderData& record)
    {
        // Only the address is handed over, so the record must live until Render returns.
        host.preRenderOutput.pre_render_data = &record;
        return host.Render(&EffectMain);
    }
};

TEST(SmartRender, PassThroughTable)
{
    // Each row places an input world of the row's inputRect size against an output world of
    // outputRect's size, both in output-buffer coordinates.
    const struct {
        const char* what;
        IRect inputRect;   // where the input lies in the output buffer
        IRect outputRect;  // the output world's place
        bool input;
    } rows[] = {
        {"same place", {0, 0, 30, 20}, {0, 0, 30, 20}, true},
        {"output larger than the input", {5, 4, 25, 14}, {0, 0, 30, 20}, true},
        {"input left and above", {-7, -3, 23, 17}, {0, 0, 30, 20}, true},
        {"input right and below", {12, 9, 42, 29}, {0, 0, 30, 20}, true},
        {"input wholly left", {-50, 0, -20, 20}, {0, 0, 30, 20}, true},
        {"input wholly right", {40, 0, 70, 20}, {0, 0, 30, 20}, true},
        {"input wholly below", {0, 25, 30, 45}, {0, 0, 30, 20}, true},
        {"output off the origin", {100, 100, 130, 120}, {95, 110, 125, 130}, true},
        {"no input world", {0, 0, 30, 20}, {0, 0, 30, 20}, false},
    };
    // Every row runs at 8, 16 and 32 bits, so the copy is checked for each pixel layout.
    for (const int32_t depth : {8, 16, 32}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << depth << " " << row.what);
            RecordEffect e;
            PreRenderData record;
            record.inputRect = row.inputRect;
            record.resultRect = row.outputRect;
            if (row.input) {
                // The input world is exactly the size of inputRect, so the rect gives both its
                // place and its size.
                e.host.inputWorld = std::make_unique<TestWorld>(row.inputRect.right - row.inputRect.left,
                                                                row.inputRect.bottom - row.inputRect.top, depth);
                testing::Pattern(*e.host.inputWorld);
            }
            e.host.outputWorld = std::make_unique<TestWorld>(row.outputRect.right - row.outputRect.left,
                                                             row.outputRect.bottom - row.outputRect.top, depth);
            ASSERT_EQ(e.Render(record), PF_Err_NONE);
            // A tolerance of 0: the pass-through copy must be exact; for the row with no input
            // world the pointer is null.
            testing::ExpectInputInPlace(*e.host.outputWorld, row.outputRect, e.host.inputWorld.get(), row.inputRect,
                                        row.outputRect, 0, row.what);
            // An empty string from Unreleased means nothing checked out was left behind.
            EXPECT_EQ(e.host.Unreleased(), "") << "guards intact, input checked in";
        }
    }
}

// The square rig's frame, rendered after its pre-render.
struct SquareFrame : PreRenderEffect {
    explicit SquareFrame(int32_t depth = 8, bool showRig = false) : PreRenderEffect(&EffectMain)
    {
        SetRig(testing::SquareRig());
        Checkbox(kParamShowRig) = showRig;
        // The pre-render fills the record that the world sizes below are read from.
        EXPECT_EQ(Pre({0, 0, 160, 120}), PF_Err_NONE);
        const PreRenderData& r = *Record();
        // Sizing both worlds from the record makes the host's worlds agree with what the
        // pre-render asked for.
        host.inputWorld = std::make_unique<TestWorld>(r.inputRect.right - r.inputRect.left,
                                                      r.inputRect.bottom - r.inputRect.top, depth);
        testing::Pattern(*host.inputWorld);
        host.outputWorld = std::make_unique<TestWorld>(r.resultRect.right - r.resultRect.left,
                                                       r.resultRect.bottom - r.resultRect.top, depth);
    }
    PF_Err Render() { return host.Render(&EffectMain); }
    std::vector<uint8_t> Output() const { return host.outputWorld->Pixels(); }
};

TEST(SmartRender, ARestFrameUnderAMovingMapGivesTheInputInPlace)
{
    PreRenderEffect e(&EffectMain);
    e.SetRig(testing::SquareRig());
    // Composition space, moved by (37, 21): the input comes in already
    // moved, and the frame resamples it where it lies.
    e.host.layer.Flags(AEGP_LayerFlag_COLLAPSE).Moving([](double) { return testhost::Translation(37, 21, 0); });
    ASSERT_EQ(e.Pre({0, 0, 400, 300}), PF_Err_NONE);
    const PreRenderData& r = *e.Record();
    ASSERT_EQ(r.mode, kFrameRigged);
    // 102 wide and 102 tall, which is why the output world below is 102 by 102.
    EXPECT_EQ(r.resultRect, (IRect{36, 20, 138, 122}));
    e.host.inputWorld = std::make_unique<TestWorld>(r.inputRect.right - r.inputRect.left,
                                                    r.inputRect.bottom - r.inputRect.top, 8);
    testing::Pattern(*e.host.inputWorld);
    e.host.outputWorld = std::make_unique<TestWorld>(102, 102, 8);
    ASSERT_EQ(e.host.Render(&EffectMain), PF_Err_NONE);
    // The checked region is resultRect shrunk by 2 pixels on each side, with a tolerance of half
    // an 8-bit step for the resampling.
    testing::ExpectInputInPlace(*e.host.outputWorld, r.resultRect, e.host.inputWorld.get(), r.inputRect,
                                {38, 22, 136, 120}, 0.5 / 255, "moved rest frame");
}

TEST(SmartRender, BandsRunOnTheHostsThreadsOrInTurn)
{
    std::vector<uint8_t> threadedOutput;
    {
        SquareFrame threaded;
        ASSERT_EQ(threaded.Render(), PF_Err_NONE);
        // The whole frame's bands go to the host in a single iterate_generic call.
        EXPECT_EQ(threaded.host.Calls("iterate_generic"), 1);
        threadedOutput = threaded.Output();
    }
    {
        SquareFrame inTurn;
        // Without the iteration suite the bands run in turn, and the output must match the
        // threaded one byte for byte.
        inTurn.host.RemoveSuite(kPFIterate8Suite, kPFIterate8SuiteVersion1);
        ASSERT_EQ(inTurn.Render(), PF_Err_NONE);
        EXPECT_EQ(inTurn.host.Calls("iterate_generic"), 0);
        EXPECT_EQ(inTurn.Output(), threadedOutput);
    }

    // A tall frame has bands enough for several threads.
    PreRenderEffect tall(&EffectMain);
    testhost::Host& host = tall.host;
    PF_Err status = PF_Err_NONE;
    std::atomic<int> ran{0};
    // 64 iterations that each sleep 1 ms give the host's workers time to share the work.
    HostParallelFor(&host.in_data, &status)(64, [&](int32_t) {
        ran++;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(ran.load(), 64);
    EXPECT_GT(host.IterateThreadsUsed(), 1);
    EXPECT_EQ(status, PF_Err_NONE);
    // No iterations: nothing runs, the host is not asked.
    HostParallelFor(&host.in_data, &status)(0, [&](int32_t) { ran++; });
    EXPECT_EQ(ran.load(), 64);
    EXPECT_EQ(host.Calls("iterate_generic"), 1);
}

TEST(SmartRender, ErrorsOfTheIterationsReachTheResultAndSkipTheOverlay)
{
    SquareFrame e(8, true);
    // The first iterate_generic call fails with 0x55 before any band runs, so the output must stay
    // as it was.
    e.host.FailCall("iterate_generic", 1, 0x55);
    const std::vector<uint8_t> before = e.Output();
    // The suite's error becomes SmartRender's result, and because status is not NONE the overlay
    // is skipped.
    EXPECT_EQ(e.Render(), 0x55);
    EXPECT_EQ(e.Output(), before) << "no band ran and no overlay was drawn";
    EXPECT_EQ(e.host.Unreleased(), "");

    // The callback turns a body's exception into an error.
    const std::function<void(int32_t)> outOfMemory = [](int32_t) { throw std::bad_alloc(); };
    const std::function<void(int32_t)> failing = [](int32_t) { throw std::runtime_error("x"); };
    const std::function<void(int32_t)> fine = [](int32_t) {};
    // The same const_cast HostParallelFor uses to pass a body as refcon.
    EXPECT_EQ(IterateCallback(const_cast<std::function<void(int32_t)>*>(&outOfMemory), 0, 0, 1), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(IterateCallback(const_cast<std::function<void(int32_t)>*>(&failing), 0, 0, 1),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(IterateCallback(const_cast<std::function<void(int32_t)>*>(&fine), 0, 0, 1), PF_Err_NONE);
}

TEST(SmartRender, ShowRigDrawsOverTheResampledFrame)
{
    std::vector<uint8_t> withRig;
    {
        SquareFrame e(16, true);
        ASSERT_EQ(e.Render(), PF_Err_NONE);
        withRig = e.Output();
    }
    SquareFrame plain(16);
    ASSERT_EQ(plain.Render(), PF_Err_NONE);
    EXPECT_NE(withRig, plain.Output());
    // The overlay drawn by hand over the plain frame gives the same frame.
    const PreRenderData& r = *plain.Record();
    // A 16-bit view over the plain frame's 101 by 101 output world.
    ImageRef out{plain.host.outputWorld->world.data, 101, 101, plain.host.outputWorld->world.rowbytes, 16};
    // The same call and corner SmartRender uses, so drawing by hand must reproduce the Show Rig
    // frame exactly.
    DrawRigOverlay(*r.runtime, r.pose, r.toOutput, r.resultRect.left, r.resultRect.top, out);
    EXPECT_EQ(withRig, plain.Output());
}

TEST(SmartRender, InputAndOutputCheckouts)
{
    {
        SquareFrame e;  // interrupted: at once
        // A cancelled input checkout returns at once, before the output is ever checked out.
        e.host.FailCall("checkout_layer_pixels", 1, PF_Interrupt_CANCEL);
        EXPECT_EQ(e.Render(), PF_Interrupt_CANCEL);
        EXPECT_EQ(e.host.Calls("checkout_output"), 0);
    }
    {
        SquareFrame e;  // another error while the frame needs input
        e.host.FailCall("checkout_layer_pixels", 1, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(e.Render(), PF_Err_OUT_OF_MEMORY);
        // Another error is returned because the square frame needs input; 4 is the out-of-memory
        // code seen in the log.
        EXPECT_THAT(e.temp.LogMessages(), ::testing::Contains("SMART_RENDER returned error 4"));
    }
    {
        // A frame that needs no input renders without it: covered pixels
        // become transparent.
        PreRenderData record;
        {
            SquareFrame frame;
            // The record is copied out before the square frame is destroyed.
            record = *frame.Record();
        }
        // An empty inputRect makes the failed input checkout non-fatal.
        record.inputRect = {};
        RecordEffect e;
        e.host.outputWorld = std::make_unique<TestWorld>(101, 101, 8);
        e.host.FailCall("checkout_layer_pixels", 1, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(e.Render(record), PF_Err_NONE);
        // 101 × 101 pixels of 4 bytes each, all zero: every covered pixel is transparent.
        EXPECT_EQ(e.host.outputWorld->Pixels(), std::vector<uint8_t>(101 * 101 * 4, 0));
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SquareFrame e;  // a failing output checkout: its error, the input back
        e.host.FailCall("checkout_output", 1, 0x77);
        // The output checkout's own error comes back, and the guard still checks the input in.
        EXPECT_EQ(e.Render(), 0x77);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        SquareFrame e;  // no output world: nothing to draw
        // With no output world the render returns PF_Err_NONE and draws nothing.
        e.host.outputWorld.reset();
        EXPECT_EQ(e.Render(), PF_Err_NONE);
        EXPECT_EQ(e.host.Unreleased(), "");
    }
    {
        RecordEffect e;  // no pre-render data
        e.host.outputWorld = std::make_unique<TestWorld>(4, 4, 8);
        // Without pre_render_data SmartRender stops before any checkout, with the 512 error the
        // log shows.
        EXPECT_EQ(e.host.Render(&EffectMain), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_THAT(e.temp.LogMessages(), ::testing::Contains("SMART_RENDER returned error 512"));
    }
}

TEST(SmartRender, DepthFromTheWorldSuite)
{
    for (const int32_t depth : {8, 16, 32}) {
        PreRenderEffect e(&EffectMain);
        e.host.outputWorld = std::make_unique<TestWorld>(2, 2, depth);
        EXPECT_EQ(WorldDepth(&e.host.in_data, &e.host.outputWorld->world), depth);
        // A failing pixel-format query falls back to 8 bits, and so does a host without the world
        // suite.
        e.host.FailCall("PF_GetPixelFormat", 1, 1);
        EXPECT_EQ(WorldDepth(&e.host.in_data, &e.host.outputWorld->world), 8);
        e.host.RemoveSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
        EXPECT_EQ(WorldDepth(&e.host.in_data, &e.host.outputWorld->world), 8);
    }
}

}  // namespace
}  // namespace zub

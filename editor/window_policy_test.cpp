/*
 * Tests the pure editor-window rules by feeding chosen inputs and comparing the results: where the
 * window is placed and how small it may get, which DPI counts, how the refresh rate is clamped,
 * and the frame-pacing arithmetic. It also covers when pacing and its timer run, the key, cursor
 * and mouse-message mappings, and whether results are written back when the editor closes. Each
 * test calls one rule in isolation, so none depends on state left by another.
 */
#include "editor/window_policy.h"
#include "rig/rig_format.h"
#include "testing/editor/editor_test_util.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

using namespace zub::testing;

// Width is 0.78 and height 0.82 of the work area with fractions dropped, and the centring offset
// rounds down. For example, 3840 x 2080 gives 2995 x 1705, and (3840 - 2995) / 2 = 422.5 becomes
// 422.
TEST(WindowPolicy, PlacementOnTheWorkArea)
{
    // The work rectangle is given as left, top, right, bottom. The expected placement reads as
    // left, top, width and height: the offset area of 1920 x 1040 gives the first case's size,
    // moved by (100, 50).
    struct Case {
        IRect work;
        double dpi;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, 96.0, {211, 94, 1497, 852}},      // 0.78 and 0.82 of the area, centred
        {{0, 0, 1280, 720}, 96.0, {50, 20, 1180, 680}},        // 1180 wide; 760 capped at 720 - 40
        {{0, 0, 3840, 2080}, 192.0, {422, 187, 2995, 1705}},
        {{100, 50, 2020, 1090}, 96.0, {311, 144, 1497, 852}},  // offset work area
        {{0, 0, 800, 600}, 96.0, {20, 20, 760, 560}},          // smaller than the minimum: the margin wins
        {{0, 0, 1600, 1000}, 0.0, {176, 90, 1248, 820}},       // unreadable DPI counts as 96
    };
    // The streamed right and bottom edges tell which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceEditorWindow(c.work, c.dpi), c.expected) << c.work.right << " x " << c.work.bottom;
}

TEST(WindowPolicy, MinimumSizeAndWindowDpi)
{
    // The minimum size at 96 DPI is 1040 x 700 and scales by dpi / 96. At 120 DPI the factor 1.25
    // gives 1300 x 875.
    EXPECT_EQ(EditorMinimumSize(96.0), (MinimumSize{1040, 700}));
    EXPECT_EQ(EditorMinimumSize(192.0), (MinimumSize{2080, 1400}));
    EXPECT_EQ(EditorMinimumSize(120.0), (MinimumSize{1300, 875}));
    EXPECT_EQ(WindowDpi(144, 96, true), 144.0);  // GetDpiForWindow first
    EXPECT_EQ(WindowDpi(0, 120, true), 120.0);   // then the window DC
    // When neither source gives a DPI, 96 is used whatever the third argument is.
    EXPECT_EQ(WindowDpi(0, 0, true), 96.0);
    EXPECT_EQ(WindowDpi(0, 0, false), 96.0);
}

TEST(WindowPolicy, RefreshRateClamp)
{
    // Rates are clamped to the range 30 to 360 Hz. A reading of 1 or less (0, 1, -5) counts as 60
    // Hz, while 2 is clamped up to 30.
    const std::pair<int64_t, double> cases[] = {{144, 144.0}, {60, 60.0}, {31, 31.0}, {30, 30.0}, {25, 30.0},
                                                {2, 30.0},    {500, 360.0}, {360, 360.0}, {0, 60.0}, {1, 60.0},
                                                {-5, 60.0}};
    // Each pair is a reported rate and the paced rate expected from it.
    for (const auto& [hz, fps] : cases)
        EXPECT_EQ(PacedRefreshRate(hz), fps) << hz;
}

// The last two fields of FramePace are counter values. The cases show the frame start and the
// deadline both at 1'000'000.
TEST(WindowPolicy, FramePacingArithmetic)
{
    // 10 MHz counter at 100 Hz: a frame is 100000 counts.
    FramePace pace{10'000'000, 100.0, 1'000'000, 1'000'000};
    // One frame is the counter frequency divided by the rate: 10'000'000 / 100 = 100000 counts.
    EXPECT_EQ(FrameCounts(pace), 100000);
    EXPECT_EQ(HalfFrameCounts(pace), 50000);

    // DwmFlush counts once 6/10 of a frame has passed since the frame start.
    EXPECT_EQ(AfterFrame(pace, 1'060'000, true).deadline, 1'060'000);
    EXPECT_EQ(AfterFrame(pace, 1'060'000, true).sleepMs, 0);
    // Earlier, or without DwmFlush: the deadline advances a frame and the
    // thread sleeps to it in whole milliseconds.
    EXPECT_EQ(AfterFrame(pace, 1'059'999, true).deadline, 1'100'000);
    EXPECT_EQ(AfterFrame(pace, 1'020'000, false).deadline, 1'100'000);
    // The deadline is 1'000'000 + 100000 = 1'100'000. 1'100'000 - 1'020'000 = 80000 counts, and at
    // 10 MHz that is 8 ms.
    EXPECT_EQ(AfterFrame(pace, 1'020'000, false).sleepMs, 8);
    EXPECT_EQ(AfterFrame(pace, 1'075'500, false).sleepMs, 2);   // 2.45 ms
    EXPECT_EQ(AfterFrame(pace, 1'090'000, false).sleepMs, 0);   // exactly 1 ms: no sleep
    EXPECT_EQ(AfterFrame(pace, 1'100'000, false).sleepMs, 0);   // due now
    // More than a frame behind: catch up to now, no sleep.
    EXPECT_EQ(AfterFrame(pace, 1'200'001, false).deadline, 1'200'001);
    EXPECT_EQ(AfterFrame(pace, 1'200'001, false).sleepMs, 0);
    // Exactly a frame behind still keeps the schedule.
    EXPECT_EQ(AfterFrame(pace, 1'200'000, false).deadline, 1'100'000);

    // A counter that rises by whole seconds cannot overflow the arithmetic.
    const FramePace late{10'000'000, 144.0, int64_t(1) << 60, int64_t(1) << 60};
    // 10'000'000 / 144 is 69444 whole counts, added to a start of 2^60. This stays far inside the
    // range of int64_t.
    EXPECT_EQ(AfterFrame(late, (int64_t(1) << 60) + 1000, false).deadline, (int64_t(1) << 60) + 69444);

    EXPECT_EQ(CountsToSeconds(5'000'000, 10'000'000), 0.5);
    // A zero frequency gives one 60 Hz frame instead of a division by zero.
    EXPECT_EQ(CountsToSeconds(123, 0), 1.0 / 60.0);
    const FramePace none{0, 60.0, 0, 0};
    // With a zero frequency the pace never asks for a sleep.
    EXPECT_EQ(AfterFrame(none, 10, false).sleepMs, 0);
}

TEST(WindowPolicy, ModesAndTimer)
{
    // Pacing is wanted only when the first and third arguments are true and the second and fourth
    // are false. Each of the following lines flips exactly one of them.
    EXPECT_TRUE(FramePacingWanted(true, false, true, false));
    EXPECT_FALSE(FramePacingWanted(true, true, true, false));   // at rest
    EXPECT_FALSE(FramePacingWanted(false, false, true, false)); // preview off
    EXPECT_FALSE(FramePacingWanted(true, false, false, false)); // hidden
    EXPECT_FALSE(FramePacingWanted(true, false, true, true));   // minimised

    // The timer starts only when the first argument is true and the second false. It stops only in
    // the reverse case, and equal arguments change nothing.
    EXPECT_EQ(TimerRule(true, false), TimerChange::kStart);
    EXPECT_EQ(TimerRule(true, true), TimerChange::kNone);
    EXPECT_EQ(TimerRule(false, true), TimerChange::kStop);
    EXPECT_EQ(TimerRule(false, false), TimerChange::kNone);

    // The frame loop owns frames only when the first argument is true and the second false.
    EXPECT_TRUE(FrameLoopOwnsFrames(true, false));
    EXPECT_FALSE(FrameLoopOwnsFrames(true, true));  // a size or move loop blocks the frame loop
    EXPECT_FALSE(FrameLoopOwnsFrames(false, false));
}

TEST(WindowPolicy, KeyMap)
{
    // Codes 14 to 17 are each reached from two different virtual keys. Any key not in the map,
    // including 0, gives 0.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x0D, 1},  {0x1B, 2},  {0x2E, 3},  {0x08, 4},  {'Z', 5},   {'Y', 6},   {'N', 7},   {'F', 8},
        {'M', 9},   {'T', 10},  {'R', 11},  {'E', 12},  {'W', 13},  {'0', 14},  {0x60, 14}, {'1', 15},
        {0x61, 15}, {0x6B, 16}, {0xBB, 16}, {0x6D, 17}, {0xBD, 17}, {0x20, 18}, {0x25, 19}, {0x27, 20},
        {0x26, 21}, {0x28, 22}, {0x09, 23}, {0x24, 24}, {0x23, 25}, {0xDB, 26}, {0xDD, 27},
        // not passed on
        {'A', 0},   {'2', 0},   {0x62, 0},  {0x10, 0},  {0x11, 0},  {0x12, 0},  {0x70, 0},  {0, 0},
    };
    // The key is printed in hex when a case fails.
    for (const auto& [vk, code] : cases)
        EXPECT_EQ(KeyCodeForVirtualKey(vk), code) << std::hex << vk;
}

TEST(WindowPolicy, CursorsAndMouseMessages)
{
    // Kinds 3 and 4 share the size-all cursor. Kinds outside 0 to 6, such as 7 and -1, fall back
    // to the arrow.
    const std::pair<int32_t, uint32_t> cursors[] = {{0, kIdcArrow}, {1, kIdcCross}, {2, kIdcHand},
                                                    {3, kIdcSizeAll}, {4, kIdcSizeAll}, {5, kIdcNo},
                                                    {6, kIdcIBeam},  {7, kIdcArrow}, {-1, kIdcArrow}};
    for (const auto& [kind, cursor] : cursors)
        EXPECT_EQ(SystemCursorForKind(kind), cursor) << kind;

    // The first two modifier fields follow the Control and Shift flags, and the third copies the
    // boolean argument. Button flags do not affect them.
    EXPECT_EQ(MouseModifiers(kMkControl | kMkLButton, false), (KeyModifiers{true, false, false}));
    EXPECT_EQ(MouseModifiers(kMkShift, true), (KeyModifiers{false, true, true}));

    // Capture is released only when no button flag is left. Shift and Control alone do not keep
    // it.
    EXPECT_TRUE(ReleaseCaptureAfterButtonUp(0));
    EXPECT_TRUE(ReleaseCaptureAfterButtonUp(kMkShift | kMkControl));
    EXPECT_FALSE(ReleaseCaptureAfterButtonUp(kMkLButton));
    EXPECT_FALSE(ReleaseCaptureAfterButtonUp(kMkRButton));
    EXPECT_FALSE(ReleaseCaptureAfterButtonUp(kMkMButton));

    // The delta is divided by 120, so partial notches stay fractional.
    EXPECT_EQ(WheelNotches(120), 1.0);
    EXPECT_EQ(WheelNotches(-240), -2.0);
    EXPECT_EQ(WheelNotches(60), 0.5);  // fine-grained wheels

    // Signed 16-bit halves, also with the upper 32 bits of a 64-bit lParam set.
    EXPECT_EQ(MessagePoint(int64_t(0x00C80064)).x, 100.0);
    // x is the low 16 bits (0x0064 = 100) and y the next 16 (0x00C8 = 200).
    EXPECT_EQ(MessagePoint(int64_t(0x00C80064)).y, 200.0);
    // 0xFFFB and 0xFFF6 read as signed give -5 and -10. The set upper bits are ignored.
    EXPECT_EQ(MessagePoint(int64_t(0xFFFFFFFFFFF6FFFBull)).x, -5.0);
    EXPECT_EQ(MessagePoint(int64_t(0xFFFFFFFFFFF6FFFBull)).y, -10.0);
}

TEST(WindowPolicy, ResultsOnlyAfterOk)
{
    // The recipe has two chains, so the written chain map has two entries.
    RigRecipe recipe;
    recipe.mesh = GridMesh(4, 4, 25.0);
    recipe.chains = {{{20, 20}, {60, 20}}, {{80, 80}}};
    const EditorInput input = MakeInput(TestImage{}, MakeRig(recipe), {}, 2);

    // Each close state gets a fresh editor with non-default values, so the outputs show whether
    // they came from it.
    for (const int32_t close : {kStillOpen, kClosedCancel, kClosedOk}) {
        Editor editor(input);
        editor.dynamics.damping = 33.0;
        editor.presetIndex = 4;
        editor.closeResult = close;

        // The outputs start with sentinel values. A write replaces them, and no write leaves them
        // as they are.
        Rig rig;
        rig.targetTriangles = 777;
        std::vector<int32_t> map{9, 9, 9};
        int32_t preset = -3;
        Dynamics dynamics;
        dynamics.damping = -1.0;
        const bool written = WriteEditorResults(editor, rig, &map, &preset, &dynamics);
        EXPECT_EQ(written, close == kClosedOk);
        if (close == kClosedOk) {
            // Comparing the encodings checks that the whole rig was replaced by the one the editor
            // builds.
            EXPECT_EQ(EncodeRig(rig), EncodeRig(editor.BuildRig()));
            // The three-entry sentinel map is replaced, not merged, by one source index per chain.
            EXPECT_EQ(map, editor.ChainSourceIndices());
            EXPECT_EQ(map, (std::vector<int32_t>{0, 1}));
            EXPECT_EQ(preset, 4);
            EXPECT_EQ(dynamics.damping, 33.0);
        } else {
            EXPECT_EQ(rig.targetTriangles, 777);
            EXPECT_EQ(map, (std::vector<int32_t>{9, 9, 9}));
            EXPECT_EQ(preset, -3);
            EXPECT_EQ(dynamics.damping, -1.0);
        }
    }

    // The optional outputs may be left out.
    Editor editor(input);
    editor.closeResult = kClosedOk;
    Rig rig;
    // Null pointers for the map, preset and dynamics are allowed, and the rig is still written.
    EXPECT_TRUE(WriteEditorResults(editor, rig, nullptr, nullptr, nullptr));
    EXPECT_EQ(rig.chains.size(), 2u);
}

} // namespace
} // namespace zub

/*
 * Each function in time_windows and several numeric helpers are pinned by tables of inputs and
 * expected results. Non-finite and huge inputs are checked either against their fallback values or
 * only for staying in range. The sliding-window grid is also walked frame by frame across three
 * start moves.
 */
#include "sim/time_windows.h"

#include "common/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// This is the same duration that a zero, negative or non-finite frame duration falls back to, so
// rows using either share the same expected frames.
constexpr double kFd = 1.0 / 30.0;

// Only the four fields SettleSeconds reads are set; the rest keep their defaults.
Dynamics Settings(double strength, double damping, double mass, double tipFalloff)
{
    Dynamics d;
    d.strength = strength;
    d.damping = damping;
    d.mass = mass;
    d.tipFalloff = tipFalloff;
    return d;
}

TEST(SettleSeconds, Table)
{
    struct Case { Dynamics d; double seconds; double tolerance; };
    // Row one traced: strength 0 gives omegaTip 0; damping 0 gives zeta 0.2, c 0.2, so a = 0.2 + 2
    // * (0.6 - 0.1) = 1.2; the overdamped branch makes a 1.2 - 1.2 = 0, lambda is floored at 0.6,
    // and 6 / 0.6 = 10.
    const Case cases[] = {
        {Settings(0, 0, 1, 0), 10.0, 0.0},
        {Settings(100, 100, 1, 0), 0.5, 0.0},
        {Settings(20, 30, 1, 50), 2.3426, 5e-5},
        {Settings(-5, -5, 1, -5), 10.0, 0.0},       // negatives count as 0
        {Settings(20, 30, 1000, 50), 10.0, 0.0},    // mass used at most 50
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.d.SettleSeconds(), c.seconds, c.tolerance)
            << c.d.strength << " " << c.d.damping << " " << c.d.mass << " " << c.d.tipFalloff;

    // Not-a-number settings still give a time in range.
    for (int field = 0; field < 4; ++field) {
        Dynamics d = Settings(20, 30, 1, 50);
        // Settings is rebuilt for each field, so only one field at a time holds a bad value.
        double* values[] = {&d.strength, &d.damping, &d.mass, &d.tipFalloff};
        for (double bad : {kNaN, kInf, -kInf}) {
            *values[field] = bad;
            const double s = d.SettleSeconds();
            EXPECT_GE(s, 0.5) << field;
            EXPECT_LE(s, 10.0) << field;
        }
    }
}

TEST(LoopWindow, Table)
{
    struct Case { double time, fd, start, duration; int32_t cap; int64_t startFrame; int32_t count; double phase; };
    const Case cases[] = {
        {1.0, kFd, 0.0, 2.0, 7200, 0, 60, 30.0},
        {2.0, kFd, 0.0, 2.0, 7200, 0, 60, 0.0},
        {-0.5, kFd, 0.0, 2.0, 7200, 0, 60, 45.0},    // negative times wrap to a positive phase
        {0.5, kFd, 0.0, 0.0, 7200, 0, 2, 1.0},       // duration 0: two frames
        {0.0, kFd, 0.0, 600.0, 7200, 0, 7200, 0.0},  // capped
        {1.0, kFd, 0.0, 600.0, 1, 0, 2, 0.0},        // a cap below 3 means 2
        {3.0, kFd, 1.0, 1.0, 7200, 30, 30, 0.0},     // start 1 s, asked at 3 s: two loops later
        {3.5, 0.0, 1.0, 1.0, 7200, 30, 30, 15.0},    // frame duration 0 counts as 1/30
        {kNaN, kNaN, kNaN, kNaN, 7200, 0, 2, 0.0},
        {1e300, 1e-300, -kInf, kInf, 7200, 0, 2, 0.0},
        {5.0, 1e-300, 1e6, 1e6, 7200, 0, 7200, 0.0},
    };
    for (const Case& c : cases) {
        const LoopWindow w = ComputeLoopWindow(c.time, c.fd, c.start, c.duration, c.cap);
        SCOPED_TRACE(::testing::Message() << c.time << " " << c.fd << " " << c.start << " " << c.duration);
        // With frame duration 1e-300, S / fd exceeds 2^50 and startFrame is clamped, so those rows
        // check the count and phase range. The 1e300 row is the exception: T / fd is infinite,
        // fmod gives NaN, and phase falls back to 0.
        if (c.fd != 1e-300) {
            EXPECT_EQ(w.startFrame, c.startFrame);
        }
        EXPECT_EQ(w.frameCount, c.count);
        if (c.fd != 1e-300 || c.time == 1e300) {
            EXPECT_DOUBLE_EQ(w.phase, c.phase);
        }
        EXPECT_GE(w.phase, 0.0);
        EXPECT_LT(w.phase, w.frameCount);
    }
}

TEST(SlidingWindow, Table)
{
    struct Case { double time, fd, history; int32_t cap; int64_t first, current; double fraction; };
    // Row one traced: a = 300, s0 = floor(1e-9 - 90) = -90, h = 1200, k = floor(390 / 1200) = 0,
    // so m = s0 = -90; b = 45, q = -90 + 2400 - 45 = 2265 > 300, so no second run.
    const Case cases[] = {
        {10.0, kFd, 3.0, 2400, -90, 300, 1.0},
        {0.0, kFd, 3.0, 2400, -90, 0, 1.0},
        {9.99999999, kFd, 3.0, 2400, -90, 300, 1.0},  // snapped to frame 300
        {10.0 + kFd / 4, kFd, 3.0, 2400, -90, 301, 0.25},
        {-1.0, kFd, 0.0, 2400, -31, -30, 1.0},
        {kNaN, kNaN, kNaN, 2400, -1, 0, 1.0},
    };
    for (const Case& c : cases) {
        const SlidingWindow w = ComputeSlidingWindow(c.time, c.fd, c.history, c.cap);
        SCOPED_TRACE(::testing::Message() << c.time);
        EXPECT_EQ(w.firstFrame, c.first);
        EXPECT_EQ(w.currentFrame, c.current);
        EXPECT_NEAR(w.fraction, c.fraction, 1e-9);
        EXPECT_EQ(w.secondRunWeight, 0.0);
        EXPECT_EQ(w.secondRunStart, 0);
    }
}

// At 30 fps with cap 2400 the start moves forward 1200 frames at a time, a
// run never covers more than 2h + 1 frames, and a second run starting 1200
// frames later fades in over the 45 frames before each move.
TEST(SlidingWindow, GridOfHalfWindowsWithFadeIn)
{
    // Moves happen when k reaches 2, 3, 4, at frames 2310, 3510 and 4710; all three lie inside
    // 0..5000.
    int64_t previousFirst = ComputeSlidingWindow(0.0, kFd, 3.0, 2400).firstFrame;
    int moves = 0;
    for (int64_t f = 0; f <= 5000; ++f) {
        for (double part : {0.0, 0.5}) {
            const double frames = double(f) + part;
            const SlidingWindow w = ComputeSlidingWindow(frames * kFd, kFd, 3.0, 2400);
            ASSERT_LE(w.currentFrame - w.firstFrame, 2401) << frames;
            if (w.firstFrame != previousFirst) {
                EXPECT_EQ(w.firstFrame - previousFirst, 1200) << frames;
                ++moves;
                previousFirst = w.firstFrame;
            }
            // Within the 45 frames before a move the second run is fading in.
            const SlidingWindow soon = ComputeSlidingWindow((frames + 44.5) * kFd, kFd, 3.0, 2400);
            if (w.secondRunWeight > 0.0) {
                EXPECT_EQ(w.secondRunStart, w.firstFrame + 1200) << frames;
                EXPECT_LE(w.secondRunWeight, 1.0);
                EXPECT_GT(soon.firstFrame, w.firstFrame) << "fades in only before a move, at " << frames;
            } else {
                EXPECT_EQ(soon.firstFrame, w.firstFrame) << "no fade-in before the move, at " << frames;
            }
        }
    }
    EXPECT_EQ(moves, 3);
    // The weight rises smoothly to 1 just before the move.
    const int64_t move = -90 + 2 * 1200;  // the first move, in frames
    EXPECT_EQ(ComputeSlidingWindow(double(move - 45) * kFd, kFd, 3.0, 2400).secondRunWeight, 0.0);
    EXPECT_NEAR(ComputeSlidingWindow((double(move) - 22.5) * kFd, kFd, 3.0, 2400).secondRunWeight, 0.5, 1e-9);
    // With x = 1 - 1/45 the smoothstep x*x*(3-2x) expands to 1 - 3/45^2 + 2/45^3.
    EXPECT_NEAR(ComputeSlidingWindow(double(move - 1) * kFd, kFd, 3.0, 2400).secondRunWeight, 1.0 - 3.0 / 45 / 45 + 2.0 / 45 / 45 / 45, 1e-9);
}

TEST(SlidingWindow, HugeInputsStayDefined)
{
    for (double t : {1e300, -1e300, 1e15}) {
        for (double fd : {1e-300, kFd}) {
            // With fd 1e-300 the frame values saturate at +-2^50, so only the ordering of frames
            // and the fraction's range are asserted.
            const SlidingWindow w = ComputeSlidingWindow(t, fd, 1e300, 2400);
            EXPECT_LE(w.firstFrame, w.currentFrame - 1);
            EXPECT_GE(w.fraction, 0.0);
            EXPECT_LE(w.fraction, 1.0);
        }
    }
}

TEST(MotionWindow, CurrentPositionAndTime)
{
    const struct {
        int32_t loopFrames;
        double loopPosition;
        size_t frames;
        double subFrame;
        double fps;
        double position, time;  // time with start 10 s
    } rows[] = {
        {60, 30, 60, 1, 30, 30, 11},
        {60, 90, 60, 1, 30, 30, 11},       // beyond L wraps
        {60, -15, 60, 1, 30, 45, 11.5},    // negative wraps forward
        {60, -60, 60, 1, 30, 0, 10},
        {60, kNaN, 60, 1, 30, 0, 10},
        {60, kInf, 60, 1, 30, 0, 10},
        {0, 30, 12, 0.5, 30, 0, 10 + 10.5 / 30},   // no loop: frames - 2 + sub-frame
        {-4, 30, 12, 1, 24, 0, 10 + 11.0 / 24},
        {0, 0, 0, 1, 30, 0, 10 - 1.0 / 30},
        {60, 30, 60, 1, kNaN, 30, 11},     // a rate that is not usable counts as 30
        {60, 30, 60, 1, -5, 30, 11},
    };
    for (const auto& row : rows) {
        MotionWindow w;
        w.startTime = 10;
        w.loopFrames = row.loopFrames;
        w.loopPosition = row.loopPosition;
        w.frames.resize(row.frames);
        w.subFrame = row.subFrame;
        w.fps = row.fps;
        EXPECT_EQ(w.CurrentPosition(), row.position) << row.loopFrames << " " << row.loopPosition;
        EXPECT_DOUBLE_EQ(w.CurrentTime(), row.time) << row.loopFrames << " " << row.loopPosition;
    }
}

TEST(LerpRootPose, ShortWayRoundAndInvalidPoses)
{
    RootPose a{true, {0, 0}, 0, 0, 3.0}, b{true, {2, 4}, 10, -10, -3.0};
    const RootPose mid = LerpRootPose(a, b, 0.5);
    EXPECT_TRUE(mid.valid);
    // delta = -3 - 3 = -6 is below -pi, so one step adds 2pi to give 0.283; half of that added to
    // 3 lands at about pi.
    EXPECT_NEAR(mid.angle, 3.0 + (2 * std::numbers::pi - 6.0) / 2, 1e-12);
    EXPECT_NEAR(std::fabs(mid.angle), std::numbers::pi, 0.01);
    EXPECT_EQ(mid.pivot, (Vec2{1, 2}));
    EXPECT_EQ(mid.x, 5.0);
    EXPECT_EQ(mid.y, -5.0);

    RootPose invalid = b;
    invalid.valid = false;
    // With either pose invalid nothing is blended; t decides which whole pose is returned, even at
    // exactly 0.5.
    EXPECT_EQ(LerpRootPose(a, invalid, 0.49), a);
    EXPECT_EQ(LerpRootPose(a, invalid, 0.5), invalid);

    // delta is then beyond 64 turns, so remainder is used instead of the stepping loops.
    b.angle = 1e300;  // never loops for long
    EXPECT_TRUE(std::isfinite(LerpRootPose(a, b, 0.5).angle));
}

TEST(SnapToLoop, Table)
{
    struct Case { double f, d, snapped; };
    const Case cases[] = {
        {1.1, 2.0, 1.0}, {0.2, 2.0, 0.5}, {0.0, 2.0, 0.0}, {1.3, 0.0, 1.3}, {1.25, 2.0, 1.5},
        {-1.0, 2.0, -1.0}, {kInf, 2.0, kInf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapToLoop(c.f, c.d), c.snapped) << c.f << " " << c.d;
    EXPECT_TRUE(std::isnan(SnapToLoop(kNaN, 2.0)));
}

TEST(Numeric, ConversionsStayDefined)
{
    // NaN maps to 0 and out-of-range values saturate at the type limits, which FrameOf and
    // frameCount restoring depend on.
    EXPECT_EQ(SaturateToInt64(kNaN), 0);
    EXPECT_EQ(SaturateToInt64(1e300), INT64_MAX);
    EXPECT_EQ(SaturateToInt64(-kInf), INT64_MIN);
    EXPECT_EQ(SaturateToInt32(3e9), INT32_MAX);
    // Halves round away from zero.
    EXPECT_EQ(RoundToInt32(-2.5), -3);
    // NaN clamps to the lower bound, which is why NaN settings and times still produce in-range
    // windows.
    EXPECT_EQ(Clamp(kNaN, 1.0, 2.0), 1.0);
    EXPECT_EQ(Clamp(kInf, 1.0, 2.0), 2.0);
}

} // namespace
} // namespace zub

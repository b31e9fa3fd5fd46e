#include "sim/window_sim.h"

#include "sim/sim_cache.h"
#include "sim/time_windows.h"
#include "sim/vec3.h"
#include "testing/sim/sim_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zub {
namespace {

constexpr double kPi = std::numbers::pi;

ChainPoints Rig()
{
    return {
        {{100, 100}, {110, 130}, {125, 158}, {140, 180}},
        {{220, 100}, {205, 140}, {141, 181}},
        {{0, 100}, {0, 125}, {5, 150}, {-3, 170}},
    };
}

const std::vector<ChainJoint> kJoin{{0, 1}};

Dynamics Quick()
{
    Dynamics d;
    d.strength = 60.0;
    d.damping = 40.0;
    d.inertia = 80.0;
    d.quality = 0;
    return d;
}

void ClearCache()
{
    SetSimCacheBudget(0);
    SetSimCacheBudget(kDefaultSimCacheBudget);
}

double MaxDistance(const ChainPoints& a, const ChainPoints& b)
{
    double m = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (size_t j = 0; j < a[i].size() && j < b[i].size(); ++j)
            m = std::max(m, Length(a[i][j] - b[i][j]));
    return m;
}

// A layer going round a circle once per loop of `frames` frames.
MotionWindow CircleLoop(int32_t frames, double position)
{
    MotionWindow w;
    w.fps = 30.0;
    w.loopFrames = frames;
    w.loopPosition = position;
    for (int32_t f = 0; f < frames; ++f) {
        Affine3 a;
        const double t = 2 * kPi * f / frames;
        a.tx = 200 + 60 * std::cos(t);
        a.ty = 150 + 60 * std::sin(t);
        w.frames.push_back(a);
    }
    return w;
}

ChainPoints Loop(const MotionWindow& w, const std::vector<const RootDrive*>* drives = nullptr)
{
    ChainPoints out;
    SimulateMotion(Quick(), w, Rig(), out, drives, &kJoin);
    return out;
}

TEST(SimulateLoop, ClosesAndWrapsItsPosition)
{
    ClearCache();
    const int32_t F = 30;
    const ChainPoints start = Loop(CircleLoop(F, 0.0));
    const ChainPoints end = Loop(CircleLoop(F, F - 0.001));
    EXPECT_NE(start, Rig());
    EXPECT_LT(MaxDistance(start, end), 0.05);
    // Neighbouring phases differ by much more than the closing gap.
    EXPECT_GT(MaxDistance(start, Loop(CircleLoop(F, 1.0))), 20 * MaxDistance(start, end));

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case { double position, same; };
    const Case cases[] = {{nan, 0.0}, {inf, 0.0}, {-inf, 0.0}, {-1.0, F - 1.0}, {double(F), 0.0}, {2.0 * F + 3.5, 3.5},
                          {-0.25, F - 0.25}};
    for (const Case& c : cases)
        EXPECT_EQ(Loop(CircleLoop(F, c.position)), Loop(CircleLoop(F, c.same))) << c.position;

    // A loop that does not hold exactly one period of frames stays at rest.
    MotionWindow off = CircleLoop(F, 3.0);
    off.loopFrames = F + 1;
    EXPECT_EQ(Loop(off), Rig());
    EXPECT_EQ(Loop(CircleLoop(1, 0.0)), Rig());
}

TEST(SimulateLoop, DrivenRootsLoopWithTheWindow)
{
    ClearCache();
    const int32_t F = 24;
    RootDrive drive;
    drive.pivot = {0, 100};
    for (int32_t f = 0; f < F; ++f) {
        drive.x.push_back(0.0);
        drive.y.push_back(100.0);
        drive.angle.push_back(0.6 * std::sin(2 * kPi * f / F));
    }
    const std::vector<const RootDrive*> drives{nullptr, nullptr, &drive};
    MotionWindow still = CircleLoop(F, 5.0);
    for (Affine3& a : still.frames)
        a = Affine3{};
    const ChainPoints driven = Loop(still, &drives);
    EXPECT_GT(Length(driven[2][3] - Rig()[2][3]), 1.0);
    EXPECT_EQ(driven[2][0], Rig()[2][0]);  // turned about its own root
    EXPECT_EQ(driven[0], Rig()[0]);
    EXPECT_LT(MaxDistance(Loop(CircleLoop(F, 0.0), &drives), Loop(CircleLoop(F, F - 0.001), &drives)), 0.05);

    // A drive without one sample per frame is ignored.
    RootDrive shortDrive = drive;
    shortDrive.angle.pop_back();
    const std::vector<const RootDrive*> bad{nullptr, nullptr, &shortDrive};
    EXPECT_LT(MaxDistance(Loop(still, &bad), Rig()), 1e-9);
}

TEST(PrerollLoops, Table)
{
    Dynamics settle10;  // no spring: ten seconds to settle
    settle10.strength = 0.0;
    settle10.damping = 0.0;
    settle10.tipFalloff = 0.0;
    ASSERT_EQ(settle10.SettleSeconds(), 10.0);
    struct Case { int32_t frames; double fps; int32_t loops; };
    const Case cases[] = {
        {30, 30.0, 15},     // 15 s over 1 s loops
        {7200, 30.0, 2},    // a very long loop
        {2, 30.0, 225},
        {1, 240.0, 400},    // capped
        {0, -1.0, 400},     // one frame at 30 fps
        {45, NAN, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrerollLoops(settle10, c.frames, c.fps), c.loops) << c.frames << " " << c.fps;
}

MotionWindow Sliding(int32_t frames, double weight, int32_t secondStart, double subFrame = 1.0)
{
    MotionWindow w;
    w.fps = 30.0;
    w.subFrame = subFrame;
    w.secondRunWeight = weight;
    w.secondRunStart = secondStart;
    for (int32_t f = 0; f < frames; ++f) {
        Affine3 a;
        a.tx = 5.0 * f + 30 * std::sin(0.3 * f);
        w.frames.push_back(a);
    }
    return w;
}

TEST(SimulateMotion, RunsMadeForEachWindow)
{
    struct Case { double weight; int32_t start; uint64_t runs, stepped; };
    const Case cases[] = {
        {0.0, 0, 1, 39},       // one run from frame 0
        {0.0, 10, 1, 39},
        {0.5, 0, 1, 39},
        {0.5, 10, 2, 39 + 29}, // both runs, blended
        {1.0, 10, 1, 29},      // the second run alone
        {0.5, 39, 1, 39},      // no room for a second run
        {NAN, 10, 1, 39},
    };
    for (const Case& c : cases) {
        ClearCache();
        const SimCacheStats before = GetSimCacheStats();
        ChainPoints out;
        SimulateMotion(Quick(), Sliding(40, c.weight, c.start), Rig(), out, nullptr, &kJoin);
        const SimCacheStats after = GetSimCacheStats();
        EXPECT_EQ(after.misses - before.misses, c.runs) << c.weight << " " << c.start;
        EXPECT_EQ(after.framesStepped - before.framesStepped, c.stepped) << c.weight << " " << c.start;
    }

    // Weight 1 is the second run; a blend lies between the two.
    ChainPoints first, second, half;
    SimulateMotion(Quick(), Sliding(40, 0.0, 0), Rig(), first, nullptr, &kJoin);
    SimulateMotion(Quick(), Sliding(40, 1.0, 10), Rig(), second, nullptr, &kJoin);
    SimulateMotion(Quick(), Sliding(40, 0.5, 10), Rig(), half, nullptr, &kJoin);
    EXPECT_NE(first, second);
    ChainPoints want;
    BlendChainSets(first, second, 0.5, want, &kJoin);
    EXPECT_EQ(half, want);

    // No frames: the rest chains. One frame: that frame, whatever the sub-frame.
    ChainPoints out;
    SimulateMotion(Quick(), Sliding(0, 0.0, 0), Rig(), out, nullptr, &kJoin);
    EXPECT_EQ(out, Rig());
    ChainPoints a, b;
    SimulateMotion(Quick(), Sliding(1, 0.0, 0, 0.3), Rig(), a, nullptr, &kJoin);
    SimulateMotion(Quick(), Sliding(1, 0.0, 0, 1.0), Rig(), b, nullptr, &kJoin);
    EXPECT_EQ(a, b);
}

TEST(BlendChain, TurnsTheShortWayAndKeepsItsInputs)
{
    const std::vector<Vec2> chain{{3, 4}, {10, 4}, {12, 20}, {0, 25}};
    for (double t : {0.0, 0.3, 0.5, 1.0, 1.7}) {
        std::vector<Vec2> out;
        BlendChain(chain, chain, t, out);
        ASSERT_EQ(out.size(), chain.size());
        for (size_t i = 0; i < chain.size(); ++i)
            EXPECT_LT(Length(out[i] - chain[i]), 1e-12) << t;
    }
    // +170 degrees to -170 degrees: halfway is 180, not 0.
    const double a = 170 * kPi / 180;
    const std::vector<Vec2> p{{0, 0}, {10 * std::cos(a), 10 * std::sin(a)}};
    const std::vector<Vec2> q{{0, 0}, {10 * std::cos(a), -10 * std::sin(a)}};
    std::vector<Vec2> mid;
    BlendChain(p, q, 0.5, mid);
    EXPECT_NEAR(mid[1].x, -10.0, 1e-12);
    EXPECT_NEAR(mid[1].y, 0.0, 1e-12);
    // Different lengths take the nearer input.
    const std::vector<Vec2> three{{0, 0}, {1, 0}, {2, 0}};
    BlendChain(p, three, 0.4, mid);
    EXPECT_EQ(mid, p);
    BlendChain(p, three, 0.5, mid);
    EXPECT_EQ(mid, three);
    mid = p;  // the output may be an input
    BlendChain(mid, q, 0.0, mid);
    EXPECT_EQ(mid[0], p[0]);
    EXPECT_LT(Length(mid[1] - p[1]), 1e-12);
}

TEST(BlendChainSets, JoinedPairKeepsBothRoots)
{
    ChainPoints a = Rig(), b = Rig();
    for (Vec2& p : b[0])
        p = p + Vec2{30, -10};
    for (size_t k = 1; k < b[1].size(); ++k)
        b[1][k] = b[1][k] + Vec2{0, 15.0 * double(k)};
    b[1][0] = b[1][0] + Vec2{-20, 40};
    ChainPoints out;
    BlendChainSets(a, b, 0.5, out, &kJoin);
    EXPECT_LT(Length(out[0][0] - (a[0][0] + b[0][0]) * 0.5), 1e-12);
    EXPECT_LT(Length(out[1][0] - (a[1][0] + b[1][0]) * 0.5), 1e-12);
    // Without the join the far root is not corrected.
    ChainPoints loose;
    BlendChainSets(a, b, 0.5, loose, nullptr);
    EXPECT_EQ(loose[2], out[2]);
    EXPECT_NE(loose[0], out[0]);
    // The pair is blended as one path from root to root, and the far root's
    // error is spread along it by arc length (its segments differ in length).
    std::vector<Vec2> pathA = a[0], pathB = b[0], path;
    pathA.insert(pathA.end(), a[1].rbegin(), a[1].rend());
    pathB.insert(pathB.end(), b[1].rbegin(), b[1].rend());
    BlendChain(pathA, pathB, 0.5, path);
    const Vec2 e = (a[1][0] + b[1][0]) * 0.5 - path.back();
    std::vector<double> along{0.0};
    for (size_t k = 1; k < path.size(); ++k)
        along.push_back(along.back() + Length(path[k] - path[k - 1]));
    for (size_t k = 0; k < path.size(); ++k) {
        const Vec2 want = path[k] + e * (along[k] / along.back());
        const Vec2 got = k < out[0].size() ? out[0][k] : out[1][path.size() - 1 - k];
        EXPECT_LT(Length(got - want), 1e-9) << k;
    }
    // The output may be one of the inputs.
    BlendChainSets(a, b, 0.5, a, &kJoin);
    EXPECT_EQ(a, out);
}

// The window the pre-render would make for time `seconds` of a layer moving
// along a smooth path, with a small size cap so the start jumps often.
MotionWindow SlidingAt(double seconds, int32_t cap)
{
    return testing::SlidingWindowAt(seconds, 0.5, cap, [](double t) {
        Affine3 a;
        a.tx = 300 + 120 * std::sin(1.3 * t);
        a.ty = 200 + 80 * std::sin(0.7 * t + 1.0);
        return a;
    });
}

TEST(SimulateMotion, SlidingStartJumpsWithoutAJump)
{
    ClearCache();
    // Slow to settle, so that runs from starts two seconds apart still
    // differ at the current time.
    Dynamics slow = Quick();
    slow.strength = 10.0;
    slow.damping = 0.0;
    slow.inertia = 95.0;
    const int32_t cap = 120;  // half-window 60 frames, fading over 30
    ChainPoints prev;
    double ordinary = 0.0, atJump = 0.0;
    int64_t prevFirst = 0;
    int jumps = 0;
    for (int k = 0; k <= 200; ++k) {
        const double t = k / 30.0;
        const MotionWindow w = SlidingAt(t, cap);
        ChainPoints out;
        SimulateMotion(slow, w, Rig(), out, nullptr, &kJoin);
        const int64_t first = int64_t(std::llround(w.startTime * 30.0));
        if (k > 20) {  // once the first window has settled
            const double change = MaxDistance(out, prev);
            if (first != prevFirst) {
                atJump = std::max(atJump, change);
                ++jumps;
            } else {
                ordinary = std::max(ordinary, change);
            }
        }
        prev = out;
        prevFirst = first;
    }
    EXPECT_GE(jumps, 2);
    EXPECT_GT(ordinary, 0.0);
    EXPECT_LE(atJump, ordinary) << atJump << " " << ordinary;
}

} // namespace
} // namespace zub

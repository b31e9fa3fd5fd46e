#include "sim/chain_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zub {
namespace {

constexpr double kPi = std::numbers::pi;
using Chains = std::vector<std::vector<Vec2>>;

Affine3 Tilted3D()
{
    // Scaled, turned about x and y, and moved: a layer in 3D space.
    Affine3 a;
    const double cx = std::cos(0.4), sx = std::sin(0.4), cy = std::cos(-0.3), sy = std::sin(-0.3);
    a.m00 = 1.2 * cy;
    a.m01 = 1.2 * sy * sx;
    a.m02 = sy * cx;
    a.m10 = 0.0;
    a.m11 = 1.2 * cx;
    a.m12 = -sx;
    a.m20 = -1.2 * sy;
    a.m21 = 1.2 * cy * sx;
    a.m22 = cy * cx;
    a.tx = 320;
    a.ty = 180;
    a.tz = -40;
    return a;
}

Affine3 Flat(double angle, double scale, double tx, double ty)
{
    Affine3 a;
    a.m00 = scale * std::cos(angle);
    a.m01 = -scale * std::sin(angle);
    a.m10 = scale * std::sin(angle);
    a.m11 = scale * std::cos(angle);
    a.tx = tx;
    a.ty = ty;
    return a;
}

// Chains 0 and 1 meet at their tips; 2 is plain, with a repeated point; 3 an
// anchor; 4 collapses onto its root.
Chains Rig()
{
    return {
        {{100, 100}, {110, 130}, {125, 158}, {140, 180}},
        {{220, 100}, {205, 140}, {141, 181}},
        {{300, 100}, {300, 125}, {300, 125.0005}, {305, 150}},
        {{50, 50}},
        {{10, 10}, {10.0004, 10}, {10, 10.0002}},
    };
}

const std::vector<ChainJoint> kJoin{{0, 1}};

void ExpectChainsNear(const Chains& got, const Chains& want, double tol, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << what << " chain " << i;
        for (size_t j = 0; j < want[i].size(); ++j) {
            EXPECT_NEAR(got[i][j].x, want[i][j].x, tol) << what << " chain " << i << " point " << j;
            EXPECT_NEAR(got[i][j].y, want[i][j].y, tol) << what << " chain " << i << " point " << j;
        }
    }
}

TEST(PairChainJoints, UsableJoinsInOrder)
{
    const Chains rest{{{0, 0}, {1, 0}, {2, 0}}, {{5, 0}, {6, 0}}, {{9, 9}}, {{0, 5}, {1, 5}, {2, 5}}, {{4, 4}, {5, 5}}};
    const std::vector<ChainJoint> joins{
        {0, 1},   // taken
        {1, 3},   // chain 1 already joined
        {2, 3},   // a one-point chain
        {3, 3},   // itself
        {-1, 3},  // not a chain
        {3, 9},   // not a chain
        {4, 3},   // taken
        {0, 4},   // both taken
    };
    EXPECT_EQ(PairChainJoints(rest, &joins), (std::vector<ChainJoint>{{0, 1}, {4, 3}}));
    EXPECT_TRUE(PairChainJoints(rest, nullptr).empty());
}

TEST(ChainSet, ResetBuildsSolversAndJunction)
{
    ChainSet set;
    set.Reset(Dynamics{}, 24.0, 2, Rig(), Affine3{}, nullptr, 1.5, &kJoin);
    EXPECT_TRUE(set.started);
    EXPECT_EQ(set.fps, 24.0);
    EXPECT_EQ(set.startTime, 1.5);
    EXPECT_EQ(set.frameCount, 0);
    ASSERT_EQ(set.chains.size(), 2u);  // the pair and chain 2
    ASSERT_EQ(set.solvers.size(), 2u);
    const SimulatedChain& pair = set.chains[0];
    EXPECT_EQ(pair.chainIndex, 0);
    EXPECT_EQ(pair.partnerIndex, 1);
    EXPECT_EQ(pair.junctionNode, 3);
    EXPECT_EQ(pair.nodeMap, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(pair.partnerNodeMap, (std::vector<int32_t>{5, 4, 3}));  // the partner's tip is the junction
    EXPECT_EQ(pair.junctionRest, (Vec2{140.5, 180.5}));
    // Measured after the junction moved to the midpoint.
    EXPECT_EQ(pair.restIn, (Vec2{140.5 - 125, 180.5 - 158}));
    EXPECT_EQ(pair.restOut, (Vec2{205 - 140.5, 140 - 180.5}));
    EXPECT_TRUE(set.solvers[0].farEndHeld);
    EXPECT_EQ(set.solvers[0].n, 6);
    EXPECT_EQ(set.chains[1].nodeMap, (std::vector<int32_t>{0, 1, 1, 2}));  // the repeated point merges
    EXPECT_EQ(set.solvers[1].n, 3);
    EXPECT_EQ(set.solvers[1].params.fps, 24.0);

    // Odd rates and times fall back.
    set.Reset(Dynamics{}, -3.0, 7, Rig(), Affine3{}, nullptr, NAN, nullptr);
    EXPECT_EQ(set.fps, 30.0);
    EXPECT_EQ(set.dims, 2);
    EXPECT_EQ(set.startTime, 0.0);
    EXPECT_EQ(set.chains.size(), 3u);  // without the join, chains 0, 1 and 2
}

TEST(ChainSet, PartnerWithoutBackwardNodesIsDropped)
{
    // Chain 1 counts two distinct points from its root, but from its tip
    // back every point lies within merging distance: the pair is dropped and
    // chain 0 runs alone.
    Chains rest{{{0, 0}, {0, 20}, {0, 40}}, {{-0.0009, 40}, {0.0009, 40}, {0, 40}}};
    ChainSet set;
    set.Reset(Dynamics{}, 30.0, 2, rest, Affine3{}, nullptr, 0.0, &kJoin);
    ASSERT_EQ(set.chains.size(), 1u);
    EXPECT_EQ(set.chains[0].partnerIndex, -1);
    EXPECT_TRUE(set.chains[0].partnerNodeMap.empty());
    EXPECT_EQ(set.solvers[0].n, 3);
    EXPECT_FALSE(set.solvers[0].farEndHeld);
}

TEST(ChainSet, ResetThenWritePosesGivesTheRestChains)
{
    struct Case { int32_t dims; Affine3 a; const std::vector<ChainJoint>* joins; };
    const Case cases[] = {
        {2, Flat(0.7, 1.8, 40, -25), nullptr},
        {2, Flat(-2.0, 0.6, 0, 300), &kJoin},
        {3, Tilted3D(), nullptr},
        {3, Tilted3D(), &kJoin},
    };
    for (const Case& c : cases) {
        ChainSet set;
        set.Reset(Dynamics{}, 30.0, c.dims, Rig(), c.a, nullptr, 0.0, c.joins);
        Chains out;
        set.WritePoses(out);
        ExpectChainsNear(out, Rig(), 1e-9, c.joins ? "joined" : "plain");
    }
}

TEST(ChainSet, RootPosesMoveTheRootsOfEveryChain)
{
    // Chain 2 turned a quarter about its root and moved; the anchor moved.
    std::vector<RootPose> poses(5);
    poses[2] = {true, {300, 100}, 310, 90, kPi / 2};
    poses[3] = {true, {0, 0}, 7, 8, 0.0};
    poses[4] = {true, {0, 0}, 1, 1, 0.0};  // collapsed onto its root: only the root moves
    ChainSet set;
    set.Reset(Dynamics{}, 30.0, 2, Rig(), Flat(0.3, 1.0, 5, 5), &poses, 0.0, &kJoin);
    Chains out;
    set.WritePoses(out);
    Chains want = Rig();
    for (Vec2& p : want[2])
        p = Vec2{310, 90} + Vec2{-(p.y - 100), p.x - 300};
    // A point merged into its node keeps its tiny rest offset unturned.
    want[2][2] = want[2][1] + (Rig()[2][2] - Rig()[2][1]);
    want[3][0] = {57, 58};
    want[4][0] = {11, 11};
    ExpectChainsNear(out, want, 1e-9, "posed");
}

TEST(ChainSet, JoinedPairKeepsBothRootsAndItsTipOffsets)
{
    Dynamics d;
    d.gravityY = 20.0;
    d.inertia = 95.0;
    ChainSet set;
    set.Reset(d, 30.0, 2, Rig(), Affine3{}, nullptr, 0.0, &kJoin);
    Chains out;
    for (int f = 1; f <= 40; ++f) {
        const double x = 40.0 * std::sin(0.25 * f);
        set.Step(Flat(0.0, 1.0, x, 0.0), nullptr);
        set.WritePoses(out);
        const Vec2 shift{x, 0.0};
        EXPECT_EQ(out[0][0], Rig()[0][0]);
        EXPECT_EQ(out[1][0], Rig()[1][0]);
        const ChainSolver& s = set.solvers[0];
        const Vec3 j3 = s.state.position[3];
        const Vec2 junction = Vec2{j3.x, j3.y} - shift;
        const Chains rest = Rig();
        const Vec2 mid = set.chains[0].junctionRest;
        EXPECT_NEAR(Length(out[0][3] - junction), Length(rest[0][3] - mid), 1e-9) << f;
        EXPECT_NEAR(Length(out[1][2] - junction), Length(rest[1][2] - mid), 1e-9) << f;
        // Each tip's offset turns with the segment on its own side.
        auto node = [&](size_t k) { return Vec2{s.state.position[k].x, s.state.position[k].y} - shift; };
        auto angle = [](Vec2 a, Vec2 b) { return std::atan2(Cross(a, b), Dot(a, b)); };
        EXPECT_NEAR(angle(node(3) - node(2), out[0][3] - junction), angle(set.chains[0].restIn, rest[0][3] - mid),
                    1e-9) << f;
        EXPECT_NEAR(angle(node(4) - node(3), out[1][2] - junction), angle(set.chains[0].restOut, rest[1][2] - mid),
                    1e-9) << f;
        // The far node is held at the partner's root.
        const Vec3 far = s.state.position[5];
        EXPECT_LT(Length(Vec2{far.x, far.y} - shift - rest[1][0]), 0.5) << f;
    }
    EXPECT_EQ(set.frameCount, 40);
    EXPECT_GT(Length(out[0][2] - Rig()[0][2]), 1.0);  // it did swing
}

TEST(ChainSet, StepsEachSolverAtTheTimeOfTheFrameItLeaves)
{
    // A set's chain against a solver stepped by hand: the set starts it
    // moving with its root on the first step and passes the time of the
    // frame being left, which the turbulence field depends on.
    Dynamics d;
    d.inertia = 90.0;
    d.turbulence = 40.0;
    d.turbulenceSize = 30.0;
    d.turbulenceSpeed = 5.0;
    const Chains rest{{{0, 0}, {0, 20}, {5, 40}, {0, 60}}, {{50, 50}}};
    const double fps = 24.0, start = 1.5;
    ChainSet set;
    set.Reset(d, fps, 2, rest, Affine3{}, nullptr, start, nullptr);
    ChainSolver byHand;
    byHand.SetParams(CompileChainParams(d, 2, fps, 0));
    byHand.Init(rest[0], ComputeRootFrame(rest[0][0], 2, Affine3{}, nullptr), nullptr);
    for (int f = 1; f <= 12; ++f) {
        const Affine3 a = Flat(0.05 * f, 1.0, 25.0 * f, -10.0 * f);
        set.Step(a, nullptr);
        if (f == 1)
            byHand.MarkFirstStep();
        byHand.StepFrame(ComputeRootFrame(rest[0][0], 2, a, nullptr), double(f - 1) / fps + start, nullptr);
        ASSERT_EQ(set.solvers[0].state.position, byHand.state.position) << f;
    }
}

TEST(ChainSet, StepBeforeResetAndSetDynamics)
{
    ChainSet set;
    set.Step(Affine3{}, nullptr);
    EXPECT_FALSE(set.started);
    EXPECT_EQ(set.frameCount, 0);
    EXPECT_TRUE(set.solvers.empty());

    set.Reset(Dynamics{}, 30.0, 2, Rig(), Affine3{}, nullptr, 0.0, nullptr);
    for (int f = 1; f <= 5; ++f)
        set.Step(Flat(0.0, 1.0, 10.0 * f, 0.0), nullptr);
    const std::vector<Vec3> before = set.solvers[1].state.position;
    Dynamics d;
    d.strength = 90.0;
    set.SetDynamics(d);
    EXPECT_EQ(set.solvers[1].state.position, before);
    EXPECT_EQ(set.solvers[1].params.stiffness, CompileChainParams(d, 2, 30.0, 2).stiffness);
    EXPECT_EQ(set.frameCount, 5);

    // The editor marks a set stale by clearing its flag: steps stop.
    set.started = false;
    set.Step(Affine3{}, nullptr);
    EXPECT_EQ(set.frameCount, 5);
}

// Turn of the segment from point k - 1 to k relative to the rest.
double SegmentTurn(const std::vector<Vec2>& got, const std::vector<Vec2>& rest, size_t k)
{
    const Vec2 a = rest[k] - rest[k - 1], b = got[k] - got[k - 1];
    return std::atan2(Cross(a, b), Dot(a, b));
}

TEST(ApplyWaves, TwoPointChainTurnsRigidly)
{
    Dynamics d;
    d.waveAmplitude = 30.0;
    d.waveFrequency = 0.8;
    d.waveDelay = 0.4;
    d.waveOffset = 0.0;
    d.waveTimeShift = 0.25;
    for (double falloff : {-100.0, -30.0, 0.0, 60.0, 100.0}) {
        d.waveFalloff = falloff;
        const Chains rest{{{0, 0}, {0, 50}}};
        Chains posed = rest;
        ApplyWaves(d, 1.0, rest, posed, nullptr);
        const double want = std::sin(2 * kPi * 0.8 * (0.75 - 0.4 * 0.5)) * 30.0 * kPi / 180.0;
        EXPECT_NEAR(SegmentTurn(posed[0], rest[0], 1), want, 1e-12) << falloff;
        EXPECT_EQ(posed[0][0], rest[0][0]);
        EXPECT_NEAR(Length(posed[0][1] - posed[0][0]), 50.0, 1e-12);
    }
}

TEST(ApplyWaves, SettingsTable)
{
    const Chains rest{{{0, 0}, {0, 10}, {0, 20}, {0, 30}, {0, 40}},
                      {{50, 0}, {50, 10}, {50, 20}, {50, 30}, {50, 40}},
                      {{90, 0}, {90, 10}}};
    Dynamics d;
    d.waveAmplitude = 40.0;
    d.waveFrequency = 1.3;
    d.waveDelay = 0.0;
    d.waveOffset = 0.0;
    const double t = 0.3;
    const double full = std::sin(2 * kPi * 1.3 * t) * 40.0 * kPi / 180.0;

    // Offset 0: one phase for all; with no delay the tip turns by the full amount.
    for (double falloff : {-100.0, -40.0, 0.0, 70.0}) {
        d.waveFalloff = falloff;
        Chains posed = rest;
        ApplyWaves(d, t, rest, posed, nullptr);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(SegmentTurn(posed[c], rest[c], rest[c].size() - 1), full, 1e-12) << falloff << " " << c;
        if (falloff == -100.0) {  // all of it at the root segment
            EXPECT_NEAR(SegmentTurn(posed[0], rest[0], 1), full, 1e-12);
        }
        if (falloff == 70.0) {  // more of it toward the tip
            EXPECT_LT(std::fabs(SegmentTurn(posed[0], rest[0], 1)), std::fabs(full) / 4.0);
        }
    }

    // Nothing happens without amplitude or time.
    for (double amplitude : {0.0, 1e-10, double(NAN), double(INFINITY)}) {
        d.waveAmplitude = amplitude;
        Chains posed = rest;
        ApplyWaves(d, t, rest, posed, nullptr);
        EXPECT_EQ(posed, rest) << amplitude;
    }
    d.waveAmplitude = 40.0;
    Chains posed = rest;
    ApplyWaves(d, NAN, rest, posed, nullptr);
    EXPECT_EQ(posed, rest);

    // Offset spreads the phases by seed; the same seed repeats them.
    d.waveOffset = 100.0;
    Chains a = rest, b = rest;
    ApplyWaves(d, t, rest, a, nullptr);
    ApplyWaves(d, t, rest, b, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(SegmentTurn(a[0], rest[0], 4), SegmentTurn(a[1], rest[1], 4));
}

TEST(ApplyWaves, JoinedChainsNeverWave)
{
    // Chain 1 has too few distinct points for the pair to be simulated,
    // but the join still keeps both chains still.
    const Chains rest{{{0, 0}, {0, 10}}, {{0, 10}, {0, 10.0001}}, {{5, 0}, {5, 10}}};
    Dynamics d;
    d.waveAmplitude = 45.0;
    d.waveFrequency = 1.0;
    d.waveOffset = 0.0;
    Chains posed = rest;
    const std::vector<ChainJoint> join{{0, 1}};
    ApplyWaves(d, 0.2, rest, posed, &join);
    EXPECT_EQ(posed[0], rest[0]);
    EXPECT_EQ(posed[1], rest[1]);
    EXPECT_NE(posed[2], rest[2]);
}

} // namespace
} // namespace zub

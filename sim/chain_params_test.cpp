/*
 * Tests the constants that CompileChainParams derives from Dynamics, the root frame and its polar
 * split, and what ChainSolver builds from them. Most tests compile params, pass them to a solver
 * with SetParams, then call Init with rest points and a RootFrame before reading solver.constants
 * or solver.state. The expected values are traced by hand from the compile formulas. The
 * settle-time test checks the spring constants against Dynamics::SettleSeconds.
 */
#include "sim/chain_params.h"
#include "sim/chain_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace zub {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

TEST(CompileChainParams, SubstepsByQualityStrengthMassAndFps)
{
    struct Case { int32_t quality; double strength, mass, fps; int32_t steps; };
    // In row {2, 20, 1, 30}, stiffness is 16π·0.2^1.1 ≈ 8.56, and 8.56 / (0.35·30) rounds up to 1,
    // so the quality floor 2^2 = 4 wins. The capped row needs 50.265·4.472 / 3.5 ≈ 64.2, which
    // rounds up to 65 and is cut to 64.
    const Case cases[] = {
        {3, 0.0, 1.0, 30.0, 8},      // Best, no spring: the least count
        {0, 0.0, 1.0, 30.0, 1},
        {1, 100.0, 0.05, 30.0, 22},  // ceil(50.265 * 4.472 / 10.5)
        {1, 100.0, 0.05, 10.0, 64},  // capped
        {2, 20.0, 1.0, 30.0, 4},
        {9, 0.0, 1.0, 30.0, 8},      // Quality used clamped
    };
    for (const Case& c : cases) {
        Dynamics d;
        d.quality = c.quality;
        d.strength = c.strength;
        d.mass = c.mass;
        EXPECT_EQ(CompileChainParams(d, 2, c.fps, 0).subSteps, c.steps) << c.quality << " " << c.strength;
    }
}

TEST(CompileChainParams, BendLimitAndBarrierWidth)
{
    struct Case { double maxBend; double limitDeg; double widthDeg; bool on; };
    // 179.9995 is at or above the 179.999 cut-off, so it compiles to kNoBendLimit, the same as
    // 180.
    const Case cases[] = {
        {180.0, 0.0, 0.0, false},
        {179.9995, 0.0, 0.0, false},
        {179.0, 174.0, 5.0, true},   // limit capped at 174, width 179 - 174
        {40.0, 40.0, 10.0, true},
        {10.0, 10.0, 5.0, true},     // a quarter of the limit kept within 5..15
        {90.0, 90.0, 15.0, true},
    };
    for (const Case& c : cases) {
        Dynamics d;
        d.maxBend = c.maxBend;
        const ChainParams p = CompileChainParams(d, 2, 30.0, 0);
        if (!c.on) {
            EXPECT_EQ(p.bendLimit, ChainParams::kNoBendLimit);
        }
        ChainSolver s;
        s.SetParams(p);
        s.Init({{0, 0}, {0, 10}}, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);
        EXPECT_EQ(s.constants.bendLimitOn, c.on) << c.maxBend;
        if (c.on) {
            EXPECT_NEAR(s.constants.limit, c.limitDeg * kDeg, 1e-12) << c.maxBend;
            EXPECT_NEAR(s.constants.barrierWidth, c.widthDeg * kDeg, 1e-12) << c.maxBend;
            // delta solves q delta^2 + delta = 2 and m = w sqrt(1 - delta).
            const double q = std::max(1e4 / (6400.0 * s.constants.dt * s.constants.dt), 2.0);
            const double delta = s.constants.switchFactor;
            EXPECT_NEAR(q * delta * delta + delta, 2.0, 1e-12);
            EXPECT_NEAR(s.constants.switchPoint, s.constants.barrierWidth * std::sqrt(1.0 - delta), 1e-15);
        }
    }
}

TEST(CompileChainParams, StretchStiffnessAndSeeds)
{
    Dynamics d;
    d.stretch = 100.0;
    ChainSolver s;
    s.SetParams(CompileChainParams(d, 2, 30.0, 0));
    s.Init({{0, 0}, {0, 10}}, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    const double dt = s.constants.dt;
    EXPECT_TRUE(s.constants.stretchOn);
    // After scaling by dt^2, full stretch gives a stiffness of about 55.2, and the scaled damping
    // is exactly twice its square root.
    EXPECT_NEAR(s.constants.stretchStiffness / (dt * dt), 55.2, 0.05);
    EXPECT_NEAR(s.constants.stretchDamping / dt, 2.0 * std::sqrt(s.constants.stretchStiffness / (dt * dt)), 1e-9);

    d.stretch = 0.0;
    s.SetParams(CompileChainParams(d, 2, 30.0, 0));
    // SetParams alone, without Init, clears stretchOn when stretch is 0.
    EXPECT_FALSE(s.constants.stretchOn);

    // One seed: the same noise offsets for every chain, another noise seed per chain.
    d.randomSeed = 77;
    const ChainParams a = CompileChainParams(d, 2, 30.0, 0);
    const ChainParams b = CompileChainParams(d, 2, 30.0, 1);
    EXPECT_EQ(a.noiseOffset, b.noiseOffset);
    // noiseSeed mixes in 7919 times the chain index, while the offsets come from the seed alone.
    EXPECT_NE(a.noiseSeed, b.noiseSeed);
    // The result is non-negative because the mask clears bit 31 and v >> 16 can never set it.
    EXPECT_GE(a.noiseSeed, 0);
    // Each offset is a 24-bit value times 2^-24·1000, so it is always below 1000.
    for (double o : {a.noiseOffset.x, a.noiseOffset.y, a.noiseOffset.z}) {
        EXPECT_GE(o, 0.0);
        EXPECT_LT(o, 1000.0);
    }
    d.randomSeed = 78;
    EXPECT_NE(CompileChainParams(d, 2, 30.0, 0).noiseOffset, a.noiseOffset);
}

TEST(CompileChainParams, ForcesAndOddValues)
{
    Dynamics d;
    d.gravityX = 2.0;
    d.gravityY = 1e9;
    d.windX = std::nan("");
    d.turbulence = -1.0;
    d.turbulenceSize = 0.5;
    d.inertia = -10.0;
    // dims 7 falls back to 2 and fps -1 to 30. gravityX 2 scales by 20 to 40, and gravityY 1e9 is
    // clamped to 1e5 first, giving 2e6. NaN wind counts as 0 and negative turbulence as none. A
    // size below 1 gives an inverse of 1, and inertia -10 clamps to 0, so carry is 1.
    const ChainParams p = CompileChainParams(d, 7, -1.0, 0);
    EXPECT_EQ(p.dims, 2);
    EXPECT_EQ(p.fps, 30.0);
    EXPECT_EQ(p.gravity, (Vec3{40.0, 2e6, 0.0}));
    EXPECT_EQ(p.wind.x, 0.0);
    EXPECT_EQ(p.turbulence, 0.0);
    EXPECT_EQ(p.inverseTurbulenceSize, 1.0);
    EXPECT_EQ(p.carry, 1.0);

    d.inertia = 85.0;
    d.turbulence = 3.0;
    d.turbulenceSize = 2e6;
    d.turbulenceSpeed = 5000.0;
    // Inertia 85 leaves a carry of 0.15, turbulence 3 scales to 60, size 2e6 is capped at 1e6, and
    // speed is clamped to ±1000, so -3.5 passes through unchanged.
    const ChainParams q = CompileChainParams(d, 3, 24.0, 0);
    EXPECT_NEAR(q.carry, 0.15, 1e-15);
    EXPECT_EQ(q.turbulence, 60.0);
    EXPECT_EQ(q.inverseTurbulenceSize, 1e-6);
    EXPECT_EQ(q.turbulenceSpeed, 1000.0);
    d.turbulenceSpeed = -3.5;
    EXPECT_EQ(CompileChainParams(d, 3, 24.0, 0).turbulenceSpeed, -3.5);
}

TEST(CompileChainParams, SpringAndDampingAreThoseOfTheSettleTime)
{
    // The settle time is six time constants of the tip's oscillator
    // x'' + a x' + w^2 x = 0, a = 2 zeta w + drag; built from the compiled
    // constants it must be the one the settings themselves give.
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    int inRange = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Dynamics d;
        d.strength = 100.0 * U(rng);
        d.damping = 100.0 * U(rng);
        d.mass = 0.02 + 4.0 * U(rng);
        d.tipFalloff = 120.0 * U(rng) - 10.0;
        const ChainParams p = CompileChainParams(d, 2, 30.0, 0);
        // The tip uses the full falloff (1 - tau), not the 1 - tau/2 that the compile step uses
        // for drag.
        const double w = p.stiffness * std::sqrt(p.inverseMass) * (1.0 - p.tipFalloff);
        double a = 2.0 * p.dampingRatio * w + p.drag;
        // When overdamped, a minus the root of the discriminant is twice the slower decay rate, so
        // a/2 below is always the rate that sets the settle time.
        if (a * a > 4.0 * w * w)
            a -= std::sqrt(a * a - 4.0 * w * w);
        const double T = std::clamp(6.0 / std::max(0.6, a / 2.0), 0.5, 10.0);
        EXPECT_NEAR(T, d.SettleSeconds(), 1e-12 * T) << d.strength << " " << d.damping << " " << d.mass;
        // Counting the trials that land inside the clamps shows the match is not won only at the
        // 0.5 and 10 bounds.
        inRange += T > 0.5 && T < 10.0;
    }
    EXPECT_GT(inRange, 100);
}

TEST(RootFrame, PoseAndTransform)
{
    Affine3 a;
    a.m00 = 2.0;
    a.m11 = 3.0;
    a.m20 = 0.5;
    a.tx = 10.0;
    a.tz = 4.0;
    RootPose pose{true, {1.0, 1.0}, 5.0, 6.0, std::numbers::pi / 2.0};
    const RootFrame f3 = ComputeRootFrame({1.0, 2.0}, 3, a, &pose);
    // (1, 2) about pivot (1, 1) by 90 degrees: (-1, 0) + (5, 6) = (4, 6).
    EXPECT_NEAR(f3.origin.x, 18.0, 1e-12);
    EXPECT_NEAR(f3.origin.y, 18.0, 1e-12);
    EXPECT_NEAR(f3.origin.z, 6.0, 1e-12);
    EXPECT_NEAR(f3.u.x, 0.0, 1e-12);  // the posed x axis is the layer's y
    EXPECT_NEAR(f3.u.y, 3.0, 1e-12);
    // With cos 0 and sin 1, v = (m01·0 - m00, m11·0 - m10, m21·0 - m20) = (-2, 0, -0.5).
    EXPECT_NEAR(f3.v.x, -2.0, 1e-12);
    EXPECT_NEAR(f3.v.z, -0.5, 1e-12);
    const RootFrame f2 = ComputeRootFrame({1.0, 2.0}, 2, a, nullptr);
    EXPECT_EQ(f2.origin.z, 0.0);
    EXPECT_EQ(f2.u.z, 0.0);
    EXPECT_EQ(f2.v.z, 0.0);
}

TEST(DecomposeRootFrame, RandomFramesFactorIntoRotationAndStretch)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> U(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial) {
        RootFrame f{{U(rng), U(rng), U(rng)}, {U(rng), U(rng), U(rng)}, {U(rng), U(rng), U(rng)}};
        const DecomposedFrame d = DecomposeRootFrame(f);
        ASSERT_TRUE(d.valid);
        EXPECT_NEAR(Dot(d.r0, d.r0), 1.0, 1e-12);
        EXPECT_NEAR(Dot(d.r1, d.r1), 1.0, 1e-12);
        EXPECT_NEAR(Dot(d.r0, d.r1), 0.0, 1e-12);
        EXPECT_GT(d.s11, 0.0);
        EXPECT_GT(d.s11 * d.s22 - d.s12 * d.s12, 0.0);
        // Rebuilding [U V] as [r0 r1] S checks the factorisation itself, not only the properties
        // of its parts.
        const Vec3 u = d.r0 * d.s11 + d.r1 * d.s12;
        const Vec3 v = d.r0 * d.s12 + d.r1 * d.s22;
        EXPECT_NEAR(Length(u - f.u), 0.0, 1e-11);
        EXPECT_NEAR(Length(v - f.v), 0.0, 1e-11);
        EXPECT_EQ(d.sign, Cross(f.u, f.v).z >= 0.0 ? 1 : -1);
    }

    // A mirrored layer: the orientation flips.
    const DecomposedFrame mirrored = DecomposeRootFrame({{}, {-1, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(mirrored.valid);
    EXPECT_EQ(mirrored.sign, -1);

    // Parallel, vanishing or non-finite frames are not valid, and give the identity form.
    const RootFrame bad[] = {
        {{1, 2, 3}, {1, 1, 0}, {2, 2, 0}},
        {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
        {{std::nan(""), 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}},
    };
    // The rows fail in different ways: the parallel axes give det G = 2·8 - 4·4 = 0, the zero axes
    // give a trace of 0, the origin is NaN, and the infinite axis gives a trace that is not
    // finite.
    for (const RootFrame& f : bad) {
        const DecomposedFrame d = DecomposeRootFrame(f);
        EXPECT_FALSE(d.valid);
        EXPECT_EQ(d.r0, (Vec3{1, 0, 0}));
        EXPECT_EQ(d.s11, 1.0);
        EXPECT_EQ(d.sign, 1);
    }
}

TEST(ChainSolver, JoinedPairSegmentPlaces)
{
    // Four points and three, joined: junction 3, n = 6. Each half is measured
    // from its own root: 1/3, 2/3, 1 and then 1, 1/2 back toward the far root.
    ChainParams p;
    // With tipFalloff 1, the expected frequency is 10 (1 - place), capped at 0.5 / dt, so nodes at
    // place 1 expect no spring.
    p.stiffness = 10.0;
    p.tipFalloff = 1.0;
    p.inverseMass = 1.0;
    ChainSolver s;
    s.PinFarEnd(3);
    s.SetParams(p);
    std::vector<Vec2> points;
    for (int i = 0; i < 6; ++i)
        points.push_back({0.0, 10.0 * i});
    s.Init(points, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    const double place[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 1.0, 0.5};
    for (int i = 1; i < 6; ++i) {
        const double omega = std::min(10.0 * (1.0 - place[i]), 0.5 / s.constants.dt);
        EXPECT_NEAR(s.constants.spring[size_t(i)], omega * omega, 1e-12) << i;
    }
    // The held far node's inertia weight is holdWeight + 1 in EvaluateEnergy and NewtonStep.
    EXPECT_EQ(s.holdWeight, 10000.0);
}

TEST(ChainSolver, InitPlacesRestThroughFrame)
{
    ChainSolver s;
    s.SetParams(ChainParams{});
    const std::vector<Vec2> points{{5, 5}, {5, 15}, {15, 15}};
    // Scale 2 about the root at composition (100, 50, 0).
    s.Init(points, RootFrame{{100, 50, 0}, {2, 0, 0}, {0, 2, 0}}, nullptr);
    // Points are taken relative to the first rest point. (5, 15) becomes (0, 10), is doubled to
    // (0, 20), and is moved by the origin to (100, 70). (15, 15) becomes (120, 70).
    EXPECT_EQ(s.state.position[1], (Vec3{100, 70, 0}));
    EXPECT_EQ(s.state.position[2], (Vec3{120, 70, 0}));
    // Rest lengths are measured after placement, so the 10-pixel segment reads 20.
    EXPECT_EQ(s.state.restLength[2], 20.0);
    EXPECT_EQ(s.state.previous, s.state.position);
    EXPECT_FALSE(s.state.firstStep);

    // A degenerate frame places through its raw axes; a non-finite one at the origin.
    s.Init(points, RootFrame{{1, 1, 0}, {1, 0, 0}, {2, 0, 0}}, nullptr);
    EXPECT_FALSE(s.state.previousFrame.valid);
    // Collinear axes still place the points: (10, 10) maps to (1, 1) + 10·(1, 0) + 10·(2, 0) =
    // (31, 1).
    EXPECT_EQ(s.state.position[2], (Vec3{1 + 10 + 20, 1, 0}));
    s.Init(points, RootFrame{{NAN, 1, 0}, {1, 0, 0}, {0, 1, 0}}, nullptr);
    EXPECT_EQ(s.state.position[0], Vec3{});
    EXPECT_EQ(s.state.position[2], Vec3{});

    // A held far end starts at the far point.
    ChainSolver pair;
    pair.PinFarEnd(1);
    pair.SetParams(ChainParams{});
    const Vec3 far{7, 8, 0};
    // Init places the last node, and the hold point, at far instead of placing it through the
    // frame.
    pair.Init(points, RootFrame{{}, {1, 0, 0}, {0, 1, 0}}, &far);
    EXPECT_EQ(pair.state.position[2], far);
    EXPECT_EQ(pair.state.holdPoint, far);
}

} // namespace
} // namespace zub

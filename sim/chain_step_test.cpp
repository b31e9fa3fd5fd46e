#include "sim/chain_solver.h"
#include "sim/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace zub {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFps = 30.0;

const std::vector<Vec2> kChain{{50, 40}, {50, 60}, {58, 78}, {60, 100}, {55, 121}};

// Chain 0 of a layer: its solver set up at rest under the first transform.
struct Sim {
    Dynamics dyn;
    int32_t dims = 2;
    std::vector<Vec2> points = kChain;
    ChainSolver solver;
    int64_t frames = 0;

    RootFrame Frame(const Affine3& a) const { return ComputeRootFrame(points[0], dims, a, nullptr); }

    void Reset(const Affine3& a, int32_t chainIndex = 0)
    {
        solver = ChainSolver{};
        solver.SetParams(CompileChainParams(dyn, dims, kFps, chainIndex));
        solver.Init(points, Frame(a), nullptr);
        frames = 0;
    }

    void Step(const Affine3& a)
    {
        if (frames == 0)
            solver.MarkFirstStep();
        solver.StepFrame(Frame(a), double(frames) / kFps, nullptr);
        ++frames;
    }

    // Where the rest chain lies under transform a.
    Vec3 RestPlace(const Affine3& a, size_t i) const
    {
        const Vec2 p = points[i];
        return {a.m00 * p.x + a.m01 * p.y + a.tx, a.m10 * p.x + a.m11 * p.y + a.ty,
                dims == 3 ? a.m20 * p.x + a.m21 * p.y + a.tz : 0.0};
    }

    double DistanceFromRest(const Affine3& a) const
    {
        double d = 0.0;
        for (size_t i = 0; i < points.size(); ++i)
            d = std::max(d, Length(solver.state.position[i] - RestPlace(a, i)));
        return d;
    }
};

Dynamics Still()
{
    Dynamics d;  // defaults: no gravity, wind or turbulence
    d.maxBend = 60.0;
    return d;
}

Affine3 Translate(double x, double y)
{
    Affine3 a;
    a.tx = x;
    a.ty = y;
    return a;
}

// A 3D layer turned by `angle` about its vertical (y) axis, at (tx, ty, tz).
Affine3 TurnY(double angle, double tx = 300, double ty = 200, double tz = 50)
{
    Affine3 a;
    a.m00 = std::cos(angle);
    a.m02 = std::sin(angle);
    a.m20 = -std::sin(angle);
    a.m22 = std::cos(angle);
    a.tx = tx;
    a.ty = ty;
    a.tz = tz;
    return a;
}

TEST(StepFrame, RestStaysRest)
{
    for (int32_t dims : {2, 3}) {
        Sim sim;
        sim.dyn = Still();
        sim.dims = dims;
        const Affine3 a = dims == 3 ? TurnY(0.7) : Translate(100, 80);
        sim.Reset(a);
        for (int f = 0; f < 100; ++f)
            sim.Step(a);
        EXPECT_LT(sim.DistanceFromRest(a), 1e-9) << dims;
    }
}

TEST(StepFrame, InertiaZeroCarriesTranslationRigidly)
{
    Sim sim;
    sim.dyn = Still();
    sim.dyn.inertia = 0.0;
    sim.Reset(Translate(0, 0));
    for (int f = 1; f <= 40; ++f) {
        const Affine3 a = Translate(7.0 * f, -3.0 * f + 0.1 * f * f);
        sim.Step(a);
        EXPECT_LT(sim.DistanceFromRest(a), 1e-9) << f;
    }
}

TEST(StepFrame, ScalingCarriesTheChainWithoutSwing)
{
    // Scaled up by half about the chain's root over one frame, then held.
    Sim sim;
    sim.dyn = Still();
    sim.Reset(Affine3{});
    Affine3 big;
    big.m00 = big.m11 = 1.5;
    big.tx = -0.5 * kChain[0].x;
    big.ty = -0.5 * kChain[0].y;
    for (int f = 0; f < 30; ++f) {
        sim.Step(big);
        EXPECT_LT(sim.DistanceFromRest(big), 1e-9) << f;
    }
}

TEST(StepFrame, FlatMirrorResetsAndTurnThroughTheBackDoesNot)
{
    // A flat layer flipped left to right: the chain lands at its mirrored rest
    // and stays there.
    Sim flat;
    flat.dyn = Still();
    flat.Reset(Translate(100, 0));
    Affine3 mirror = Translate(400, 0);
    mirror.m00 = -1.0;
    for (int f = 0; f < 20; ++f) {
        flat.Step(mirror);
        EXPECT_LT(flat.DistanceFromRest(mirror), 1e-9) << f;
    }
    EXPECT_EQ(flat.solver.state.previousFrame.sign, -1);

    // A 3D layer turning from 60 to 120 degrees about y shows its back; the
    // chain swings with the turn instead of jumping to rest.
    Sim solid;
    solid.dyn = Still();
    solid.dims = 3;
    solid.Reset(TurnY(kPi / 3));
    solid.Step(TurnY(kPi / 3));
    solid.Step(TurnY(2 * kPi / 3));
    EXPECT_EQ(solid.solver.state.previousFrame.sign, -1);
    EXPECT_GT(solid.DistanceFromRest(TurnY(2 * kPi / 3)), 1.0);
}

TEST(StepFrame, HangingChainSettlesBelowItsRoot)
{
    for (double stretch : {0.0, 40.0}) {
        Sim sim;
        sim.dyn = Still();
        sim.dyn.gravityY = 30.0;
        sim.dyn.strength = 0.0;  // nothing holds it sideways
        sim.dyn.damping = 50.0;
        sim.dyn.maxBend = 180.0;
        sim.dyn.stretch = stretch;
        sim.points = {{0, 0}, {20, 0}, {40, 0}, {60, 0}, {80, 0}};  // sideways at rest
        const Affine3 a = Translate(200, 100);
        sim.Reset(a);
        for (int f = 0; f < 300; ++f)
            sim.Step(a);
        const ChainState& s = sim.solver.state;
        EXPECT_GT(s.position[4].y, s.position[0].y + 79.0) << stretch;
        EXPECT_NEAR(s.position[4].x, s.position[0].x, 1.0) << stretch;
        for (int i = 1; i < 5; ++i) {
            const double len = Length(s.position[size_t(i)] - s.position[size_t(i) - 1]);
            if (stretch == 0.0)
                EXPECT_NEAR(len, 20.0, 1e-9) << i;
            else
                EXPECT_GT(len, 20.0) << i;  // stretched by its own weight
        }
        // Settled: no speed left.
        EXPECT_LT(Length(s.position[4] - s.previous[4]), 1e-3) << stretch;
    }
}

// A chain that has come to rest under a layer holding still skips the
// sub-steps that would give back its state. Beside it runs one sub-step per
// frame with its memory of the last sub-step forgotten before each frame,
// which never skips: every bit of the two agrees while the layer is thrown,
// holds, moves again, and while the gravity is changed under a held layer.
TEST(StepFrame, SettledChainSkipsOnlySubstepsThatChangeNothing)
{
    for (int32_t dims : {2, 3}) {
        Sim sim;
        sim.dyn = Still();
        sim.dyn.damping = 100.0;
        sim.dyn.gravityX = 20.0;
        sim.dyn.gravityY = 40.0;
        sim.dims = dims;
        sim.Reset(Translate(0, 0));
        ChainParams p = CompileChainParams(sim.dyn, dims, kFps, 0);
        p.subSteps = 1;
        sim.solver.SetParams(p);
        ChainSolver skipping = sim.solver;
        ChainSolver reference = sim.solver;

        bool settled = false;
        auto step = [&](const Affine3& a, int f) {
            const RootFrame frame = sim.Frame(a);
            if (f == 0) {
                skipping.MarkFirstStep();
                reference.MarkFirstStep();
            }
            reference.settled.valid = false;
            skipping.StepFrame(frame, f / kFps, nullptr);
            reference.StepFrame(frame, f / kFps, nullptr);
            settled = settled || skipping.settled.valid;
            const ChainState& x = skipping.state;
            const ChainState& y = reference.state;
            return std::memcmp(x.position.data(), y.position.data(), x.position.size() * sizeof(Vec3)) == 0 &&
                   std::memcmp(x.previous.data(), y.previous.data(), x.previous.size() * sizeof(Vec3)) == 0 &&
                   x.bendHold == y.bendHold && x.relHold == y.relHold;
        };
        int f = 0;
        for (; f < 10; ++f)
            ASSERT_TRUE(step(Translate(15.0 * f, 4.0 * f), f)) << dims << " " << f;
        for (; f < 1500; ++f)
            ASSERT_TRUE(step(Translate(150, 40), f)) << dims << " " << f;
        EXPECT_TRUE(settled) << dims;
        for (; f < 1510; ++f)
            ASSERT_TRUE(step(Translate(150 - 5.0 * (f - 1500), 40), f)) << dims << " " << f;
        for (; f < 3000; ++f) {
            if (f == 2000)
                skipping.params.gravity.x = reference.params.gravity.x = -30.0;
            ASSERT_TRUE(step(Translate(100, 40), f)) << dims << " " << f;
        }
    }
}

// Positions after a fixed swinging motion.
std::vector<Vec3> Swing(const Dynamics& dyn, int32_t dims = 2, int32_t chainIndex = 0)
{
    Sim sim;
    sim.dyn = dyn;
    sim.dims = dims;
    sim.Reset(Translate(0, 0), chainIndex);
    for (int f = 1; f <= 40; ++f)
        sim.Step(Translate(60 * std::sin(0.3 * f), 20 * std::cos(0.2 * f)));
    return sim.solver.state.position;
}

TEST(StepFrame, DeterministicAndSeededOnlyThroughTurbulence)
{
    Dynamics d = Still();
    d.gravityY = 5.0;
    d.windX = 3.0;
    d.randomSeed = 1;
    const std::vector<Vec3> calm = Swing(d);
    EXPECT_EQ(Swing(d), calm);
    d.randomSeed = 99;
    EXPECT_EQ(Swing(d), calm);  // no turbulence: the seed does nothing

    d.turbulence = 40.0;
    d.turbulenceSize = 60.0;
    d.randomSeed = 1;
    const std::vector<Vec3> rough = Swing(d);
    EXPECT_NE(rough, calm);
    EXPECT_EQ(Swing(d), rough);
    EXPECT_NE(Swing(d, 2, 1), rough);  // another chain index, another field
    d.randomSeed = 2;
    EXPECT_NE(Swing(d), rough);
}

TEST(StepFrame, FastRootIsCarried)
{
    // Inertia 100 would leave the chain to follow by itself; a jump of
    // thousands of chain lengths per second is carried rigidly, and the chain
    // keeps only the speed of 25 chain lengths per second.
    Sim sim;
    sim.dyn = Still();
    sim.dyn.inertia = 100.0;
    sim.Reset(Translate(0, 0));
    const Affine3 far = Translate(50000, 0);
    sim.Step(far);
    double chain = 0.0;
    for (size_t i = 1; i < kChain.size(); ++i)
        chain += Length(kChain[i] - kChain[i - 1]);
    EXPECT_LT(sim.DistanceFromRest(far), 2.0 * chain);
    const ChainState& s = sim.solver.state;
    EXPECT_LT(Length(s.position[4] - s.previous[4]), 2.0 * 25.0 * chain * sim.solver.constants.dt);
}

TEST(StepFrame, FastTurnIsCarriedAboutItsAxis)
{
    // A chain lying along the layer's x axis, left to itself (no spring,
    // Inertia 100), two sub-steps a frame at 30 fps. The layer turns about
    // the chain's root in one frame by more than 25 radians per second
    // allows; the excess of each sub-step turns the chain rigidly.
    auto run = [](int32_t dims, const Affine3& to) {
        Sim sim;
        sim.dyn = Still();
        sim.dyn.inertia = 100.0;
        sim.dyn.strength = 0.0;
        sim.dyn.maxBend = 180.0;
        sim.dims = dims;
        sim.points = {{0, 0}, {50, 0}, {100, 0}};
        sim.Reset(Affine3{});
        sim.Step(Affine3{});  // the first step, with nothing moving
        EXPECT_EQ(sim.solver.params.subSteps, 2);
        sim.Step(to);
        return sim.solver.state.position[2];
    };
    const double excess = 1.0 - 25.0 / 60.0;  // per sub-step, for a turn of 2 radians
    for (int32_t dims : {2, 3})
        for (double sign : {1.0, -1.0}) {
            Affine3 spun;
            spun.m00 = spun.m11 = std::cos(2.0);
            spun.m10 = sign * std::sin(2.0);
            spun.m01 = -spun.m10;
            const Vec3 tip = run(dims, spun);
            EXPECT_NEAR(std::atan2(tip.y, tip.x), sign * 2.0 * excess, 1e-9) << dims << " " << sign;
        }

    // A 3D layer turned half round its vertical axis (the axis of the
    // frame change found from the half turn itself): the chain turns through
    // depth with the layer's plane, which holds it, and never leaves its row.
    const Vec3 tip = run(3, TurnY(kPi, 0.0, 0.0, 0.0));
    EXPECT_NEAR(tip.x, -100.0, 1e-9);
    EXPECT_NEAR(tip.y, 0.0, 1e-9);
    EXPECT_NEAR(tip.z, 0.0, 1e-9);
}

TEST(StepFrame, FirstStepMovesWithTheRoot)
{
    // A chain marked for its first step moves off with its root's speed.
    Sim sim;
    sim.dyn = Still();
    sim.dyn.inertia = 100.0;
    sim.Reset(Translate(0, 0));
    sim.Step(Translate(30, 0));
    sim.Step(Translate(30, 0));  // the root stops; the chain carries on
    EXPECT_GT(sim.solver.state.position[4].x, kChain[4].x + 30.0 + 5.0);
}

// The prediction and the solve's coefficients of one sub-step, written out
// from their definitions beside the solver's own, for random states in the
// flat plane and in a tilted one.
TEST(Substep, PredictionAndCoefficientsFollowTheirDefinitions)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    for (int trial = 0; trial < 24; ++trial) {
        const int32_t dims = trial % 2 ? 3 : 2;
        Sim sim;
        sim.dims = dims;
        sim.dyn.strength = 50.0;
        sim.dyn.tipFalloff = 40.0;
        sim.dyn.damping = 30.0;
        sim.dyn.mass = 2.5;
        sim.dyn.maxBend = 40.0;
        sim.dyn.stretch = trial % 4 < 2 ? 0.0 : 30.0;
        sim.dyn.gravityX = 3.0;
        sim.dyn.gravityY = 12.0;
        sim.dyn.windX = -7.0;
        sim.dyn.windY = 2.0;
        sim.dyn.turbulence = trial % 3 ? 25.0 : 0.0;
        sim.dyn.turbulenceSize = 40.0;
        const Affine3 a = dims == 3 ? TurnY(0.6) : Translate(100, 80);
        sim.Reset(a);
        ChainSolver& s = sim.solver;
        const int n = s.n;
        const Vec3 o = s.state.position[0];
        const Vec3 A = dims == 3 ? s.state.previousFrame.r0 : Vec3{1, 0, 0};
        const Vec3 B = dims == 3 ? s.state.previousFrame.r1 : Vec3{0, 1, 0};
        for (int i = 1; i < n; ++i) {
            const Vec3 jitter = A * (6 * U(rng)) + B * (6 * U(rng));
            s.state.position[size_t(i)] = s.state.position[size_t(i)] + jitter;
            s.state.previous[size_t(i)] = s.state.position[size_t(i)] + A * U(rng) + B * U(rng);
            s.work.referenceLength[size_t(i)] = s.state.restLength[size_t(i)] * (1.0 + 0.1 * U(rng));
        }
        const Vec3 p = o + A * U(rng) + B * U(rng);  // the carried root
        const double time = 0.7;
        const std::vector<Vec3> pos = s.state.position, prev = s.state.previous;

        auto plane = [&](Vec3 v) { return dims == 3 ? Vec2{Dot(A, v), Dot(B, v)} : Vec2{v.x, v.y}; };
        const double dt = s.constants.dt, h = dt * dt, g = 1.0 / 2.5;
        std::vector<Vec2> x(static_cast<size_t>(n)), want(static_cast<size_t>(n));
        x[0] = plane(p - o);
        for (int i = 1; i < n; ++i) {
            const size_t k = size_t(i);
            x[k] = plane(pos[k] - o);
            const Vec2 acc = plane(s.params.gravity) + plane(s.params.wind) * g +
                             plane(TurbulenceAt(s, pos[k], time)) * g;
            const Vec2 rest = plane(s.work.restPlace[k] - o);
            const double r = s.constants.retention[k], spring = 0.4 * s.constants.spring[k];
            want[k] = x[k] + (x[k] - plane(prev[k] - o)) * r + ((rest - x[k]) * spring + acc) * h;
        }
        struct Coefficients { double offset, bend, bendHold, rel, relHold; };
        std::vector<Coefficients> coefficients(static_cast<size_t>(n));
        for (int i = 1; i < n; ++i) {
            const size_t k = size_t(i);
            const double l = s.state.restLength[k];
            const Vec2 restSeg = plane(s.work.placedSegment[k]);
            const Vec2 restDir = restSeg * (1.0 / Length(restSeg));
            const Vec2 now = x[k] - x[k - 1];
            const double K = Length(now);
            const double turn = std::atan2(Cross(restDir, now * (1.0 / K)), Dot(restDir, now * (1.0 / K)));
            // The segment's angular spring turns its end one way and its start the other.
            const Vec2 push = Vec2{-now.y, now.x} * (-0.6 * s.constants.spring[k] * turn * l * l / K * h / K);
            want[k] = want[k] + push;
            if (i > 1)
                want[k - 1] = want[k - 1] - push;
            const double ci = double(n - i) * l * l;
            Coefficients& c = coefficients[k];
            c = {K - s.work.referenceLength[k], 6400.0 * h * ci, 112.0 * dt * ci, 0.0, 0.0};
            if (i > 1) {
                const double lp = s.state.restLength[k - 1], cp = double(n - i + 1) * lp * lp;
                c.rel = 6400.0 * h * ci * cp / (cp + ci);
                c.relHold = 112.0 * dt * ci * cp / (cp + ci);
            }
        }

        s.Substep(p, o, o, A, B, time);
        for (int i = 1; i < n; ++i) {
            const size_t k = size_t(i);
            const double scale = 1.0 + Length(want[k]);
            EXPECT_NEAR(s.work.predicted[k].x, want[k].x, 1e-12 * scale) << trial << " node " << i;
            EXPECT_NEAR(s.work.predicted[k].y, want[k].y, 1e-12 * scale) << trial << " node " << i;
            const Coefficients& c = coefficients[k];
            EXPECT_NEAR(s.work.lengthOffset[k], c.offset, 1e-12 * s.state.restLength[k]) << trial << " " << i;
            EXPECT_NEAR(s.work.bendStiffness[k], c.bend, 1e-12 * c.bend) << trial << " " << i;
            EXPECT_NEAR(s.work.bendHoldK[k], c.bendHold, 1e-12 * c.bendHold) << trial << " " << i;
            EXPECT_NEAR(s.work.relStiffness[k], c.rel, 1e-12 * c.rel) << trial << " " << i;
            EXPECT_NEAR(s.work.relHoldK[k], c.relHold, 1e-12 * c.relHold) << trial << " " << i;
        }
    }
}

TEST(Substep, HeldFarEndIsPulledToItsTarget)
{
    Sim sim;
    sim.dyn = Still();
    sim.dyn.strength = 0.0;
    sim.solver.PinFarEnd(2);
    sim.solver.SetParams(CompileChainParams(sim.dyn, 2, kFps, 0));
    sim.solver.Init(kChain, sim.Frame(Affine3{}), nullptr);
    const Vec3 last = sim.solver.state.position[4];
    const Vec3 target = last + Vec3{10, -4, 0};
    sim.solver.Substep(sim.solver.state.position[0], sim.solver.state.position[0], target, {1, 0, 0}, {0, 1, 0}, 0.0);
    const Vec2 pred = sim.solver.work.predicted[4];
    const Vec3 o = sim.solver.state.position[0];
    const Vec3 want = last + (target - last) * (10000.0 / 10001.0);
    EXPECT_NEAR(pred.x, want.x - o.x, 1e-9);
    EXPECT_NEAR(pred.y, want.y - o.y, 1e-9);
}

TEST(Substep, NonFiniteInputReturnsToRest)
{
    Sim sim;
    sim.dyn = Still();
    sim.Reset(Affine3{});
    sim.solver.state.position[2].x = std::nan("");
    sim.solver.Substep(sim.solver.state.position[0], sim.solver.state.position[0], {}, {1, 0, 0}, {0, 1, 0}, 0.0);
    EXPECT_LT(sim.DistanceFromRest(Affine3{}), 1e-12);
}

TEST(GradientNoise3, ZeroOnLatticeBoundedSmoothDeterministic)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> U(-50.0, 50.0);
    for (int i = 0; i < 200; ++i) {
        const double x = std::floor(U(rng)), y = std::floor(U(rng)), z = std::floor(U(rng));
        EXPECT_EQ(GradientNoise3(x, y, z, 1234u), 0.0);
    }
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < 5000; ++i) {
        const double x = U(rng), y = U(rng), z = U(rng);
        const double v = GradientNoise3(x, y, z, 77u);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        EXPECT_EQ(v, GradientNoise3(x, y, z, 77u));
        // Continuous (with gradients of at most a few units per unit step).
        EXPECT_NEAR(GradientNoise3(x + 1e-7, y - 1e-7, z + 1e-7, 77u), v, 1e-5);
    }
    EXPECT_GT(lo, -1.5);
    EXPECT_LT(hi, 1.5);
    EXPECT_LT(lo, -0.3);
    EXPECT_GT(hi, 0.3);
    EXPECT_NE(GradientNoise3(0.5, 0.25, 0.125, 1u), GradientNoise3(0.5, 0.25, 0.125, 2u));
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300})
        EXPECT_TRUE(std::isfinite(GradientNoise3(bad, 0.3, bad, 5u)));
}

} // namespace
} // namespace zub

#include "deform/rig_runtime.h"
#include "sim/chain_set.h"
#include "sim/sim_cache.h"
#include "sim/time_windows.h"
#include "testing/deform/deform_test_util.h"
#include "testing/sim/sim_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace zub {
namespace {

using testing::AddChain;
using testing::MakeGrid;
using testing::RigFromMesh;

constexpr double kPi = std::numbers::pi;

// A strip 20 wide and 120 long (2 x 12 cells of 10) with one chain down
// its middle, root at the top.
Rig Strip()
{
    Rig rig = RigFromMesh(MakeGrid(2, 12, 10.0));
    AddChain(rig, {{10, 5}, {10, 35}, {10, 65}, {10, 95}, {10, 115}});
    return rig;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double m = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// The strip's chain bent sideways, growing toward the tip, then moved by a pose.
std::vector<std::vector<Vec2>> Bent(const RigRuntime& rt, double amount, const RootPose* pose = nullptr)
{
    std::vector<std::vector<Vec2>> c = rt.restChains;
    for (size_t k = 0; k < c[0].size(); ++k) {
        Vec2& p = c[0][k];
        p.x += amount * double(k * k);
        if (pose && pose->valid) {
            const Vec2 q = p - pose->pivot;
            p = Vec2{pose->x, pose->y} +
                Vec2{std::cos(pose->angle) * q.x - std::sin(pose->angle) * q.y,
                     std::sin(pose->angle) * q.x + std::cos(pose->angle) * q.y};
        }
    }
    return c;
}

TEST(Deform, RestCasesAndAmount)
{
    const auto rt = BuildRigRuntime(Strip());
    ASSERT_TRUE(rt->ready) << rt->error;
    MeshPose rest, out;
    rt->RestPose(rest);
    ASSERT_EQ(rest.vertices.size(), rt->rig.vertices.size());
    ASSERT_EQ(rest.pins.size(), 5u);

    // Nothing to follow: the rest pose itself.
    EXPECT_TRUE(rt->Deform(nullptr, {}, 1.0, out));
    EXPECT_EQ(out.vertices, rest.vertices);
    EXPECT_EQ(out.pins, rest.pins);
    std::vector<RootPose> invalid(1);
    EXPECT_TRUE(rt->Deform(nullptr, invalid, 1.0, out));
    EXPECT_EQ(out.vertices, rest.vertices);

    // The rest chains as chain points: the rest pose up to rounding.
    EXPECT_TRUE(rt->Deform(&rt->restChains, {}, 1.0, out));
    EXPECT_LT(MaxDifference(out.vertices, rest.vertices), 1e-6);

    // Amount 0 leaves the chains at rest; above 1 acts as 1; a list of the
    // wrong length is ignored.
    const auto bent = Bent(*rt, 1.0);
    EXPECT_TRUE(rt->Deform(&bent, {}, 0.0, out));
    EXPECT_EQ(out.pins, rest.pins);
    EXPECT_LT(MaxDifference(out.vertices, rest.vertices), 1e-6);
    MeshPose full, over;
    EXPECT_TRUE(rt->Deform(&bent, {}, 1.0, full));
    EXPECT_TRUE(rt->Deform(&bent, {}, 1.5, over));
    EXPECT_EQ(full.vertices, over.vertices);
    EXPECT_GT(MaxDifference(full.vertices, rest.vertices), 5.0);
    EXPECT_EQ(full.pins[4], bent[0][4]);
    MeshPose half;
    EXPECT_TRUE(rt->Deform(&bent, {}, 0.5, half));
    EXPECT_NEAR(half.pins[4].x, (rest.pins[4].x + bent[0][4].x) / 2, 1e-12);
    const std::vector<std::vector<Vec2>> wrongCount = {bent[0], bent[0]};
    EXPECT_TRUE(rt->Deform(&wrongCount, {}, 1.0, out));
    EXPECT_EQ(out.vertices, rest.vertices);

    // A root pose alone moves the mesh rigidly.
    const std::vector<RootPose> turned{{true, {10, 5}, 60, 40, 0.3}};
    EXPECT_TRUE(rt->Deform(nullptr, turned, 1.0, out));
    for (size_t v = 0; v < rest.vertices.size() / 2; ++v) {
        const Vec2 q = Vec2{rest.vertices[2 * v], rest.vertices[2 * v + 1]} - Vec2{10, 5};
        EXPECT_NEAR(out.vertices[2 * v], 60 + std::cos(0.3) * q.x - std::sin(0.3) * q.y, 1e-6);
        EXPECT_NEAR(out.vertices[2 * v + 1], 40 + std::sin(0.3) * q.x + std::cos(0.3) * q.y, 1e-6);
    }
}

TEST(Deform, NotReadyAndNonFinite)
{
    Rig none;
    const auto bad = BuildRigRuntime(none);
    ASSERT_FALSE(bad->ready);
    MeshPose out;
    out.vertices = {1, 2, 3};
    EXPECT_FALSE(bad->Deform(nullptr, {}, 1.0, out));
    EXPECT_FALSE(bad->PoseFrame(Dynamics{}, MotionWindow{}, 1.0, out, nullptr));
    EXPECT_EQ(out.vertices, (std::vector<double>{1, 2, 3}));

    const auto rt = BuildRigRuntime(Strip());
    std::vector<std::vector<Vec2>> huge = rt->restChains;
    huge[0][4] = {1e300, -1e300};
    MeshPose rest;
    rt->RestPose(rest);
    EXPECT_FALSE(rt->Deform(&huge, {}, 1.0, out));
    EXPECT_EQ(out.vertices, rest.vertices);
    EXPECT_EQ(out.pins, rest.pins);

    // A simulated point that is not finite leaves its pin at rest.
    std::vector<std::vector<Vec2>> holey = Bent(*rt, 1.0);
    holey[0][2] = {NAN, 3};
    EXPECT_TRUE(rt->Deform(&holey, {}, 1.0, out));
    EXPECT_EQ(out.pins[2], rest.pins[2]);

    // One chain's root thrown an astronomical distance while the other
    // stays: the solve is still finite, but the edges it stretches are not
    // measurable. Rest pose and false, with and without painted weights.
    for (bool painted : {false, true}) {
        Rig two = RigFromMesh(MakeGrid(4, 12, 10.0));
        AddChain(two, {{10, 5}, {10, 35}, {10, 65}, {10, 95}});
        AddChain(two, {{30, 5}, {30, 35}, {30, 65}});
        if (painted)
            two.weights.assign(two.vertices.size() / 2, 0.5f);
        const auto far = BuildRigRuntime(two);
        ASSERT_TRUE(far->ready) << far->error;
        MeshPose farRest, posed;
        far->RestPose(farRest);
        const std::vector<RootPose> thrown{{true, {10, 5}, 1e200, 0.0, 0.0}};
        EXPECT_FALSE(far->Deform(painted ? &far->restChains : nullptr, thrown, 1.0, posed)) << painted;
        EXPECT_EQ(posed.vertices, farRest.vertices) << painted;
        EXPECT_EQ(posed.pins, farRest.pins) << painted;
    }
}

TEST(Deform, PaintedWeightsBlendBetweenRootAndFullPose)
{
    // Column 0 painted 0, column 1 (the chain's) 0.5, column 2 left at 1.
    Rig rig = Strip();
    const size_t vertices = rig.vertices.size() / 2;
    rig.weights.assign(vertices, 1.0f);
    for (size_t v = 0; v < vertices; ++v) {
        const int column = int(std::lround(rig.vertices[2 * v] / 10.0));
        rig.weights[v] = column == 0 ? 0.0f : column == 1 ? 0.5f : 1.0f;
    }
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    ASSERT_FALSE(rt->weights.empty());
    // The same runtime without its weights: the full pose before blending.
    RigRuntime unweighted = *rt;
    unweighted.weights.clear();

    const std::vector<RootPose> poses{{true, {10, 5}, 30, 20, 0.2}};
    const auto bent = Bent(*rt, 0.4, &poses[0]);
    MeshPose weighted, full, rootOnly;
    ASSERT_TRUE(rt->Deform(&bent, poses, 1.0, weighted));
    ASSERT_TRUE(unweighted.Deform(&bent, poses, 1.0, full));
    ASSERT_TRUE(rt->Deform(nullptr, poses, 1.0, rootOnly));
    EXPECT_GT(MaxDifference(full.vertices, rootOnly.vertices), 3.0);
    for (size_t v = 0; v < vertices; ++v) {
        const double w = rig.weights[v];
        for (int k = 0; k < 2; ++k) {
            const double want = rootOnly.vertices[2 * v + k] + w * (full.vertices[2 * v + k] - rootOnly.vertices[2 * v + k]);
            EXPECT_NEAR(weighted.vertices[2 * v + k], want, 1e-6) << "vertex " << v << " weight " << w;
        }
    }
}

TEST(LimitVertexPairs, HeldVerticesStayAndEdgesComeBack)
{
    const auto rt = BuildRigRuntime(Strip());
    ASSERT_TRUE(rt->ready);
    MeshPose rest;
    rt->RestPose(rest);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> U(-60.0, 60.0);
    // Mobile vertices thrown about; the held ones (the chain root's
    // triangle) where the solve put them.
    std::vector<double> v = rest.vertices;
    for (size_t i = 0; i < v.size(); ++i)
        if (rt->vertexMobility[i / 2])
            v[i] += U(rng);
    for (size_t i = 0; i < rt->vertexMobility.size(); ++i)
        if (!rt->vertexMobility[i]) {
            v[2 * i] += 7.0;  // a held vertex off its rest place stays there too
            break;
        }
    const std::vector<double> before = v;
    rt->LimitVertexPairs(v, 1.0);
    const double M = rt->medianEdgeLength;
    int held = 0;
    for (size_t i = 0; i < rt->vertexMobility.size(); ++i)
        if (!rt->vertexMobility[i]) {
            ++held;
            EXPECT_EQ(v[2 * i], before[2 * i]);
            EXPECT_EQ(v[2 * i + 1], before[2 * i + 1]);
        }
    EXPECT_GT(held, 0);
    for (size_t e = 0; e < rt->edgeRestLengths.size(); ++e) {
        const size_t a = size_t(rt->meshEdges[2 * e]), b = size_t(rt->meshEdges[2 * e + 1]);
        if (!rt->vertexMobility[a] && !rt->vertexMobility[b]) {
            EXPECT_EQ(v[2 * a], before[2 * a]);  // left alone
            continue;
        }
        const double rest0 = rt->edgeRestLengths[e];
        const double limit = std::max(M, rest0) * 2.0 + rest0;
        EXPECT_LE(std::hypot(v[2 * b] - v[2 * a], v[2 * b + 1] - v[2 * a + 1]), limit + 0.05) << e;
    }
    EXPECT_NE(v, before);

    // The wrong number of values: nothing happens.
    std::vector<double> odd(5, 1e6);
    rt->LimitVertexPairs(odd, 1.0);
    EXPECT_EQ(odd, std::vector<double>(5, 1e6));
}

TEST(RelaxDistances, HandlesEndWithinTheirLimits)
{
    // Two chains side by side, 6 pixels apart on one mesh: pulling one tip
    // away from the other is held back.
    Rig rig = RigFromMesh(MakeGrid(8, 10, 5.0));
    AddChain(rig, {{17, 2}, {17, 16}, {17, 30}, {17, 44}});
    AddChain(rig, {{23, 2}, {23, 16}, {23, 30}, {23, 44}});
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    ASSERT_FALSE(rt->distanceLimits.empty());
    std::vector<Vec2> pins;
    for (const RigPin& p : rig.pins)
        pins.push_back({p.x, p.y});
    pins[3].x -= 30.0;  // the first chain's tip swings out
    pins[7].x += 30.0;  // and the second's the other way
    std::vector<Vec2> gathered, relaxed;
    rt->GatherTargets(pins, {}, gathered, nullptr);
    rt->RelaxDistances(pins, {}, relaxed, nullptr);
    ASSERT_EQ(relaxed.size(), rt->handleChains.size());
    std::vector<double> ratios;
    rt->MaxStretchRatio(pins, ratios);
    // The distance a limit allows, grown with the stretch of the chains it joins.
    auto allowed = [&](const HandleLimit& l) {
        double d = 1.0;
        for (int h : {l.a, l.b})
            if (rt->handleChains[size_t(h)] >= 0)
                d = std::max(d, ratios[size_t(rt->handleChains[size_t(h)])]);
        return rt->medianEdgeLength * (d - 1) + std::max(d, 2.0) * l.distance + 0.25;
    };
    auto span = [](const std::vector<Vec2>& p, const HandleLimit& l) {
        return std::hypot(p[size_t(l.b)].x - p[size_t(l.a)].x, p[size_t(l.b)].y - p[size_t(l.a)].y);
    };
    int wereOver = 0;
    for (const HandleLimit& l : rt->distanceLimits) {
        const double g = allowed(l);
        wereOver += span(gathered, l) > g + 0.01;
        EXPECT_LE(span(relaxed, l), g + 0.01) << l.a << " " << l.b;
    }
    EXPECT_GT(wereOver, 0);

    // The distance limits alone (without the close pairs' hard pull): the
    // multipliers give a little, but every limit that was exceeded is
    // pulled at least halfway back.
    RigRuntime limitsOnly = *rt;
    limitsOnly.closePairs.clear();
    limitsOnly.RelaxDistances(pins, {}, relaxed, nullptr);
    for (const HandleLimit& l : rt->distanceLimits) {
        const double g = allowed(l), before = span(gathered, l);
        if (before > g + 1.0) {
            EXPECT_LT(span(relaxed, l) - g, 0.5 * (before - g)) << l.a << " " << l.b;
        }
    }
}

// The window the pre-render would make at `seconds` for a layer swinging
// from side to side.
MotionWindow SwingingAt(double seconds)
{
    return testing::SlidingWindowAt(seconds, 2.0, kSlidingFrameCap, [](double t) {
        t = std::max(t, 0.0);
        const double turn = 0.4 * std::sin(3.0 * t);
        Affine3 a;
        a.m00 = a.m11 = std::cos(turn);
        a.m01 = -std::sin(turn);
        a.m10 = std::sin(turn);
        a.tx = 200 + 80 * std::sin(2.0 * t);
        a.ty = 100;
        return a;
    });
}

TEST(PoseFrame, StripUnderASwingingLayer)
{
    SetSimCacheBudget(0);
    SetSimCacheBudget(kDefaultSimCacheBudget);
    const auto rt = BuildRigRuntime(Strip());
    ASSERT_TRUE(rt->ready);
    MeshPose rest;
    rt->RestPose(rest);
    Dynamics d;
    d.gravityY = 10.0;
    std::vector<std::vector<double>> first;
    double most = 0.0;
    for (int pass = 0; pass < 2; ++pass)
        for (int f = 0; f < 60; ++f) {
            MeshPose out;
            ASSERT_TRUE(rt->PoseFrame(d, SwingingAt(f / 30.0), 1.0, out, nullptr)) << f;
            for (double x : out.vertices)
                ASSERT_TRUE(std::isfinite(x)) << f;
            if (pass == 0) {
                first.push_back(out.vertices);
                most = std::max(most, MaxDifference(out.vertices, rest.vertices));
            } else {
                EXPECT_EQ(out.vertices, first[size_t(f)]) << f;
            }
        }
    EXPECT_GT(most, 2.0);
}

TEST(PoseFrame, DrivesWithoutSimulation)
{
    // Only an anchor: nothing to simulate, but its root drive still moves
    // the mesh. Loop windows take the drive's sample at the phase.
    Rig rig = RigFromMesh(MakeGrid(2, 2, 10.0));
    AddChain(rig, {{10, 10}});
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    RootDrive drive;
    drive.pivot = {10, 10};
    MotionWindow w;
    w.loopFrames = 4;
    for (int f = 0; f < 4; ++f) {
        w.frames.push_back(Affine3{});
        drive.x.push_back(10.0 + 10.0 * f);
        drive.y.push_back(10.0);
        drive.angle.push_back(0.0);
    }
    const std::vector<const RootDrive*> drives{&drive};
    MeshPose rest, out;
    rt->RestPose(rest);
    struct Case { double position; double dx; };
    const Case cases[] = {{1.0, 10.0}, {1.0 + 1e-10, 10.0}, {2.5, 25.0}, {3.5, 15.0}, {NAN, 0.0}, {-1.0, 30.0}};
    for (const Case& c : cases) {
        w.loopPosition = c.position;
        ASSERT_TRUE(rt->PoseFrame(Dynamics{}, w, 1.0, out, &drives));
        EXPECT_NEAR(out.vertices[0], rest.vertices[0] + c.dx, 1e-6) << c.position;
    }
    // Nothing drives and nothing simulates: the rest pose.
    ASSERT_TRUE(rt->PoseFrame(Dynamics{}, w, 1.0, out, nullptr));
    EXPECT_EQ(out.vertices, rest.vertices);
    // A sliding window of one frame uses that frame's sample.
    MotionWindow one;
    one.subFrame = 0.3;
    one.frames.push_back(Affine3{});
    RootDrive single = drive;
    single.x = {50.0};
    single.y = {10.0};
    single.angle = {0.0};
    const std::vector<const RootDrive*> singles{&single};
    ASSERT_TRUE(rt->PoseFrame(Dynamics{}, one, 1.0, out, &singles));
    EXPECT_NEAR(out.vertices[0], rest.vertices[0] + 40.0, 1e-6);
    // A longer sliding window: between its last two samples at the sub-frame.
    MotionWindow three = one;
    three.frames.assign(3, Affine3{});
    RootDrive late = drive;
    late.x = {0.0, 20.0, 60.0};
    late.y = {10.0, 10.0, 10.0};
    late.angle = {0.0, 0.0, 0.0};
    const std::vector<const RootDrive*> lates{&late};
    ASSERT_TRUE(rt->PoseFrame(Dynamics{}, three, 1.0, out, &lates));
    EXPECT_NEAR(out.vertices[0], rest.vertices[0] + 20.0 + 0.3 * 40.0 - 10.0, 1e-6);
}

TEST(PoseFrame, WavesAtTheWindowsCurrentTime)
{
    // A still layer: the simulated chain stays at rest, and the pose is the
    // rest chain under the waves at the current time (the sub-frame past
    // the second-to-last frame, or the loop position), with the frequency
    // of a loop snapped to whole cycles.
    SetSimCacheBudget(0);
    SetSimCacheBudget(kDefaultSimCacheBudget);
    const auto rt = BuildRigRuntime(Strip());
    ASSERT_TRUE(rt->ready);
    Dynamics d;
    d.waveAmplitude = 30.0;
    d.waveFrequency = 1.3;
    d.waveDelay = 0.2;
    d.waveOffset = 0.0;
    MotionWindow w;
    w.fps = 30.0;
    w.startTime = 2.0;
    w.subFrame = 0.4;
    w.frames.assign(5, Affine3{});
    struct Case { int32_t loopFrames; double loopPosition, seconds, frequency; };
    const Case cases[] = {
        {0, 0.0, 2.0 + 3.4 / 30.0, 1.3},
        {5, 2.6, 2.0 + 2.6 / 30.0, SnapToLoop(1.3, 5.0 / 30.0)},
    };
    for (const Case& c : cases) {
        w.loopFrames = c.loopFrames;
        w.loopPosition = c.loopPosition;
        MeshPose out, want;
        ASSERT_TRUE(rt->PoseFrame(d, w, 1.0, out, nullptr));
        Dynamics waves = d;
        waves.waveFrequency = c.frequency;
        std::vector<std::vector<Vec2>> chains = rt->restChains;
        ApplyWaves(waves, c.seconds, rt->restChains, chains, nullptr);
        ASSERT_TRUE(rt->Deform(&chains, {}, 1.0, want));
        EXPECT_GT(Length(want.pins[4] - rt->restChains[0][4]), 1.0);
        for (size_t k = 0; k < want.pins.size(); ++k)
            EXPECT_LT(Length(out.pins[k] - want.pins[k]), 1e-6) << c.loopFrames << " pin " << k;
    }
}

} // namespace
} // namespace zub

#include "deform/rig_runtime.h"
#include "testing/deform/deform_test_util.h"
#include "testing/rig/rig_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zub {
namespace {

using testing::AddChain;
using testing::Concatenate;
using testing::MakeGrid;
using testing::RigFromMesh;

size_t HandleCount(const RigRuntime& rt) { return rt.handleChains.size(); }

double Stiffness(const RigRuntime& rt, size_t handle) { return rt.meshSystem.constraints[handle].stiffness; }

TEST(BuildRigRuntime, OneTriangleAnchor)
{
    Rig rig = RigFromMesh({{{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2}});
    AddChain(rig, {{2, 2}});
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    EXPECT_EQ(rt->error, "");
    EXPECT_EQ(rt->key, 0u);
    EXPECT_EQ(rt->rig, rig);
    // The pin (rigid), the three root vertices, no samples, no weights.
    EXPECT_EQ(rt->handleChains, (std::vector<int32_t>{0, -1, -1, -1}));
    EXPECT_EQ(rt->rootVertexChains, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(rt->rootVertexRest, (std::vector<double>{0, 0, 10, 0, 0, 10}));
    EXPECT_TRUE(rt->samples.empty());
    EXPECT_TRUE(rt->weights.empty());
    EXPECT_EQ(rt->restChains, (std::vector<std::vector<Vec2>>{{{2, 2}}}));
    EXPECT_EQ(rt->restRootDirections, (std::vector<Vec2>{{0, 1}}));
    EXPECT_EQ(rt->vertexMobility, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rt->meshSystem.constraints.size(), 4u);
    // A root pin lists no pin: nothing follows the simulation.
    EXPECT_EQ(rt->handlePinStart, (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(rt->pinHandleStart, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(rt->meshEdges, (std::vector<int32_t>{0, 1, 0, 2, 1, 2}));
    EXPECT_FLOAT_EQ(rt->medianEdgeLength, 10.0f);
}

TEST(BuildRigRuntime, FailuresKeepTheirTexts)
{
    struct Case {
        const char* name;
        Rig rig;
        const char* error;
    };
    Rig noMesh;
    noMesh.vertices = {0, 0, 1, 0};
    Rig badPin = testing::SampleRig();
    badPin.pins[1].triangle = 9;
    Rig repeated = RigFromMesh({{{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2, 0, 0, 1}});
    const Case cases[] = {
        {"validator", badPin, "pin is not bound to the mesh"},
        {"no_triangle", noMesh, "no mesh"},
        {"default_rig", Rig{}, "no mesh"},
        {"mesh_system", repeated, "degenerate triangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rt = BuildRigRuntime(c.rig);
        EXPECT_FALSE(rt->ready);
        EXPECT_EQ(rt->error, c.error);
        EXPECT_EQ(rt->rig, c.rig);
    }
}

TEST(BuildRigRuntime, SharedRootTriangleKeepsTheFirstChain)
{
    Rig rig = RigFromMesh(MakeGrid(3, 1, 10.0));
    AddChain(rig, {{6, 2}, {25, 5}});
    AddChain(rig, {{8, 1}});
    AddChain(rig, {{12, 8}});  // triangle 3 (1, 6, 5) shares vertices 1 and 5 with triangle 0
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    ASSERT_EQ(rig.pins[0].triangle, 0);
    ASSERT_EQ(rig.pins[2].triangle, 0);
    ASSERT_EQ(rig.pins[3].triangle, 3);
    // Triangle 0 is (0, 1, 5); triangle 3 adds only vertex 6.
    EXPECT_EQ(rt->rootVertexChains, (std::vector<int32_t>{0, 0, 0, 2}));
    EXPECT_EQ(rt->rootVertexRest, (std::vector<double>{0, 0, 10, 0, 10, 10, 20, 10}));
    EXPECT_EQ(rt->vertexMobility, (std::vector<uint8_t>{0, 0, 1, 1, 1, 0, 0, 1}));
}

TEST(BuildRigRuntime, SampleHandles)
{
    // A 12 x 5 strip of 4-pixel cells: median edge 4, sample spacing 6.
    Rig strip = RigFromMesh(MakeGrid(12, 5, 4.0));
    AddChain(strip, {{2, 6}, {44, 6}});             // exactly 7 spacings: 6 samples, not 7
    AddChain(strip, {{2, 18}, {7, 18}, {12, 18}});  // shorter than the spacing: none
    const auto rt = BuildRigRuntime(strip);
    ASSERT_TRUE(rt->ready) << rt->error;
    EXPECT_DOUBLE_EQ(MedianEdgeLength(strip), 4.0);
    ASSERT_EQ(rt->samples.size(), 6u);
    const size_t firstSample = strip.pins.size() + rt->rootVertexChains.size();
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(rt->samples[size_t(k)].chain, 0);
        EXPECT_EQ(rt->samples[size_t(k)].segment, 0);
        EXPECT_DOUBLE_EQ(rt->samples[size_t(k)].t, (k + 1) / 7.0);
        EXPECT_EQ(rt->handleChains[firstSample + size_t(k)], 0);
        EXPECT_DOUBLE_EQ(Stiffness(*rt, firstSample + size_t(k)), 0.5);
    }

    // Small cells beside one big triangle: samples inside the root pin's own
    // triangle, and samples over the gap, are not made.
    Rig gap = RigFromMesh(MakeGrid(10, 10, 2.0));
    const int32_t base = int32_t(gap.vertices.size() / 2);
    gap.vertices.insert(gap.vertices.end(), {100, 0, 160, 0, 100, 60});
    gap.triangles.insert(gap.triangles.end(), {base, base + 1, base + 2});
    AddChain(gap, {{101, 1}, {131, 1}});    // all five samples in the root triangle
    AddChain(gap, {{1, 1}, {101.5, 1}});    // six samples, only x = 15.4 on the mesh
    const auto rt2 = BuildRigRuntime(gap);
    ASSERT_TRUE(rt2->ready) << rt2->error;
    ASSERT_EQ(rt2->samples.size(), 1u);
    EXPECT_EQ(rt2->samples[0].chain, 1);
    EXPECT_DOUBLE_EQ(rt2->samples[0].t, 1.0 / 7.0);
}

TEST(BuildRigRuntime, SampleSpacingIsTheLargerOfOneAndAHalfEdgesAndSixPixels)
{
    struct Case {
        const char* name;
        double cell;     // the median edge of the grid
        double length;   // of the chain's one segment
        size_t samples;
    };
    const Case cases[] = {
        {"large_cells_space_by_edges", 10.0, 44.0, 2},  // spacing 15
        {"small_cells_space_by_six", 2.0, 20.0, 3},     // spacing 6, not 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig = RigFromMesh(MakeGrid(int(std::ceil((c.length + 4.0 * c.cell) / c.cell)), 3, c.cell));
        const double y = 1.5 * c.cell;
        AddChain(rig, {{0.5 * c.cell, y}, {0.5 * c.cell + c.length, y}});
        ASSERT_DOUBLE_EQ(MedianEdgeLength(rig), c.cell);
        const auto rt = BuildRigRuntime(rig);
        ASSERT_TRUE(rt->ready) << rt->error;
        EXPECT_EQ(rt->samples.size(), c.samples);
    }
}

TEST(BuildRigRuntime, WeightHandles)
{
    Rig rig = RigFromMesh(MakeGrid(4, 4, 10.0));  // 25 vertices, median 10
    AddChain(rig, {{31, 31}, {38, 35}});
    AddChain(rig, {{5, 5}});
    rig.weights.assign(25, 1.0f);
    rig.weights[0] = 0.0f;     // weight handle of weight 1
    rig.weights[4] = 0.025f;   // 0.25
    rig.weights[10] = 0.05f;   // none
    rig.weights[12] = 0.5f;    // none
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    EXPECT_EQ(rt->weights, rig.weights);
    ASSERT_EQ(rt->weightBlends.size(), 2u);
    const size_t first = HandleCount(*rt) - 2;
    EXPECT_DOUBLE_EQ(Stiffness(*rt, first), 1.0);
    EXPECT_NEAR(Stiffness(*rt, first + 1), 0.25, 1e-7);
    EXPECT_EQ(rt->handleChains[first], -1);

    // Vertex 0 at (0, 0): chain 1's root (5, 5) is nearer than chain 0's
    // (31, 31); the third slot stays empty. Shares are 1 / (d^2 + M^2).
    const WeightBlend& b = rt->weightBlends[0];
    EXPECT_EQ(b.vertex, 0);
    EXPECT_EQ(b.chains[0], 1);
    EXPECT_EQ(b.chains[1], 0);
    EXPECT_EQ(b.chains[2], -1);
    const double s1 = 1.0 / (50.0 + 100.0), s0 = 1.0 / (1922.0 + 100.0);
    EXPECT_FLOAT_EQ(b.weights[0], float(s1 / (s0 + s1)));
    EXPECT_FLOAT_EQ(b.weights[1], float(s0 / (s0 + s1)));
    EXPECT_EQ(b.weights[2], 0.0f);
    // Both handles are rigid: their vertices are held.
    EXPECT_EQ(rt->vertexMobility[0], 0);
    EXPECT_EQ(rt->vertexMobility[4], 0);

    // Weights all 0.999 or more are not painted: no weights, no handles.
    rig.weights.assign(25, 0.9995f);
    const auto plain = BuildRigRuntime(rig);
    EXPECT_TRUE(plain->weights.empty());
    EXPECT_TRUE(plain->weightBlends.empty());

    // No chain at all: every slot empty.
    Rig bare = RigFromMesh(MakeGrid(2, 2, 10.0));
    bare.weights.assign(9, 1.0f);
    bare.weights[3] = 0.0f;
    const auto none = BuildRigRuntime(bare);
    ASSERT_TRUE(none->ready) << none->error;
    ASSERT_EQ(none->weightBlends.size(), 1u);
    EXPECT_EQ(none->weightBlends[0].chains[0], -1);
    EXPECT_EQ(none->weightBlends[0].weights[0], 0.0f);
}

TEST(BuildRigRuntime, EqualDistancesKeepTheEarlierChain)
{
    Rig rig = RigFromMesh(MakeGrid(4, 4, 10.0));
    AddChain(rig, {{40, 10}});
    AddChain(rig, {{10, 40}});
    AddChain(rig, {{30, 30}});
    AddChain(rig, {{10, 0.5}});
    rig.weights.assign(25, 1.0f);
    rig.weights[0] = 0.0f;
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    // From (0, 0): chain 3 nearest, then chains 0 and 1 tied (earlier first).
    const WeightBlend& b = rt->weightBlends[0];
    EXPECT_EQ(b.chains[0], 3);
    EXPECT_EQ(b.chains[1], 0);
    EXPECT_EQ(b.chains[2], 1);
    EXPECT_EQ(b.weights[1], b.weights[2]);
}

TEST(BuildRigRuntime, ClosePairsWeakenTheLowerRank)
{
    Rig rig = RigFromMesh(MakeGrid(4, 4, 10.0));
    AddChain(rig, {{2, 2}, {25, 14}});     // pins 0, 1
    AddChain(rig, {{2, 38}, {25.4, 14.3}});  // pins 2, 3: its tip beside pin 1
    AddChain(rig, {{36, 38}});             // pin 4, an anchor
    AddChain(rig, {{2, 20}, {35.5, 38.3}});  // pins 5, 6: tip beside the anchor
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    auto find = [&](int32_t a, int32_t b) -> const HandleLimit* {
        for (const HandleLimit& p : rt->closePairs)
            if (p.a == a && p.b == b)
                return &p;
        return nullptr;
    };
    // Two free tips of equal rank: both weakened, share 0.5.
    const HandleLimit* tips = find(1, 3);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->share, 0.5f);
    EXPECT_NEAR(tips->distance, std::sqrt(0.4 * 0.4 + 0.3 * 0.3), 1e-6);
    EXPECT_DOUBLE_EQ(Stiffness(*rt, 1), 0.01);
    EXPECT_DOUBLE_EQ(Stiffness(*rt, 3), 0.01);
    // A free tip beside a rigid root: only the tip yields, and takes all
    // of the correction.
    const HandleLimit* anchor = find(6, 4);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->share, 1.0f);
    EXPECT_DOUBLE_EQ(Stiffness(*rt, 6), 0.01);
    EXPECT_DOUBLE_EQ(Stiffness(*rt, 4), 1.0);
    for (size_t root : {0, 2, 4, 5})
        EXPECT_DOUBLE_EQ(Stiffness(*rt, root), 1.0);
    // Close pairs never come back as distance limits.
    for (const HandleLimit& l : rt->distanceLimits)
        EXPECT_EQ(find(l.a, l.b), nullptr) << l.a << ", " << l.b;
}

TEST(BuildRigRuntime, PinToHandleIsTheTransposeOfHandleToPin)
{
    Rig rig = RigFromMesh(MakeGrid(12, 6, 4.0));
    AddChain(rig, {{2, 2}, {20, 6}, {40, 4}, {46, 20}});
    AddChain(rig, {{3, 22}, {30, 14}});
    AddChain(rig, {{44, 2}});
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;
    ASSERT_FALSE(rt->samples.empty());
    const size_t handles = HandleCount(*rt), pins = rig.pins.size();
    ASSERT_EQ(rt->handlePinStart.size(), handles + 1);
    ASSERT_EQ(rt->pinHandleStart.size(), pins + 1);
    std::vector<std::tuple<int32_t, int32_t, float>> forward, backward;
    for (size_t h = 0; h < handles; ++h)
        for (int32_t i = rt->handlePinStart[h]; i < rt->handlePinStart[h + 1]; ++i)
            forward.emplace_back(int32_t(h), rt->handlePins[size_t(i)], rt->handlePinWeights[size_t(i)]);
    for (size_t p = 0; p < pins; ++p) {
        for (int32_t i = rt->pinHandleStart[p]; i < rt->pinHandleStart[p + 1]; ++i) {
            backward.emplace_back(rt->pinHandles[size_t(i)], int32_t(p), rt->pinHandleWeights[size_t(i)]);
            if (i > rt->pinHandleStart[p]) {
                EXPECT_LT(rt->pinHandles[size_t(i - 1)], rt->pinHandles[size_t(i)]);  // handle order
            }
        }
    }
    std::sort(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    // Root pins (0, 4, 6) are never listed; a free pin lists itself with 1.
    for (const auto& [h, p, w] : forward) {
        EXPECT_TRUE(p != 0 && p != 4 && p != 6);
        if (size_t(h) < pins) {
            EXPECT_EQ(w, 1.0f);
        }
    }
    // A sample on a chain's first segment lists only the segment's far pin,
    // with h = (3 - 2t) t^2; one further out lists both, 1 - h and h.
    const size_t firstSample = pins + rt->rootVertexChains.size();
    for (size_t i = 0; i < rt->samples.size(); ++i) {
        const ChainSample& s = rt->samples[i];
        const double h = (3.0 - 2.0 * s.t) * s.t * s.t;
        const int32_t start = rt->handlePinStart[firstSample + i];
        const int32_t pin = rig.chains[size_t(s.chain)].firstPin + s.segment;
        if (s.segment == 0) {
            ASSERT_EQ(rt->handlePinStart[firstSample + i + 1] - start, 1);
            EXPECT_EQ(rt->handlePins[size_t(start)], pin + 1);
            EXPECT_FLOAT_EQ(rt->handlePinWeights[size_t(start)], float(h));
        } else {
            ASSERT_EQ(rt->handlePinStart[firstSample + i + 1] - start, 2);
            EXPECT_EQ(rt->handlePins[size_t(start)], pin);
            EXPECT_FLOAT_EQ(rt->handlePinWeights[size_t(start)], float(1.0 - h));
            EXPECT_EQ(rt->handlePins[size_t(start) + 1], pin + 1);
            EXPECT_FLOAT_EQ(rt->handlePinWeights[size_t(start) + 1], float(h));
        }
    }
}

TEST(BuildRigRuntime, DistanceLimitsFollowTheMesh)
{
    // Two chains side by side 6 pixels apart: limited on one mesh, never
    // across the gap between two meshes.
    auto build = [](bool split) {
        Rig rig = split ? RigFromMesh(Concatenate(MakeGrid(10, 2, 4.0), MakeGrid(10, 2, 4.0, {0, 10})))
                        : RigFromMesh(MakeGrid(10, 5, 4.0));
        AddChain(rig, {{2, 4}, {20, 4}, {38, 4}});
        AddChain(rig, {{2, 14}, {20, 14}, {38, 14}});
        return BuildRigRuntime(rig);
    };
    const auto joined = build(false), split = build(true);
    ASSERT_TRUE(joined->ready) << joined->error;
    ASSERT_TRUE(split->ready) << split->error;
    auto across = [](const RigRuntime& rt) {
        int n = 0;
        for (const HandleLimit& l : rt.distanceLimits) {
            EXPECT_EQ(l.share, 0.5f);
            EXPECT_LE(l.distance, 4.0f * rt.medianEdgeLength + 1e-4f);
            const int32_t ca = rt.handleChains[size_t(l.a)], cb = rt.handleChains[size_t(l.b)];
            n += ca >= 0 && cb >= 0 && ca != cb;
        }
        return n;
    };
    EXPECT_GT(across(*joined), 0);
    EXPECT_EQ(across(*split), 0);
}

TEST(BuildRigRuntime, DistanceLimitsSkipPairsTheChainKeepsApart)
{
    // A hairpin chain on 4-pixel cells (median 4, reach 16): its tip comes
    // back 8 pixels below its root, far along the chain but near over the
    // mesh, so the two arms are limited against each other; neighbours
    // along the chain are already kept apart by the chain itself.
    Rig rig = RigFromMesh(MakeGrid(16, 6, 4.0));
    AddChain(rig, {{6, 6}, {58, 6}, {58, 14}, {6, 14}});
    const auto rt = BuildRigRuntime(rig);
    ASSERT_TRUE(rt->ready) << rt->error;

    // Rest distance from the root along the chain: pins by their segments,
    // samples t of the way along theirs.
    const std::vector<Vec2>& chain = rt->restChains[0];
    std::vector<double> pinArc = {0.0};
    for (size_t k = 1; k < chain.size(); ++k)
        pinArc.push_back(pinArc.back() + std::sqrt(Dot(chain[k] - chain[k - 1], chain[k] - chain[k - 1])));
    const size_t firstSample = rig.pins.size() + rt->rootVertexChains.size();
    auto arc = [&](int32_t h) {
        if (size_t(h) < rig.pins.size())
            return pinArc[size_t(h)];
        const ChainSample& s = rt->samples[size_t(h) - firstSample];
        return pinArc[size_t(s.segment)] + s.t * (pinArc[size_t(s.segment) + 1] - pinArc[size_t(s.segment)]);
    };
    auto sameChain = [&](const HandleLimit& l) {
        return rt->handleChains[size_t(l.a)] == 0 && rt->handleChains[size_t(l.b)] == 0;
    };

    int acrossTheBend = 0;
    for (const HandleLimit& l : rt->distanceLimits) {
        EXPECT_FALSE((l.a == 1 && l.b == 2) || (l.a == 2 && l.b == 1));  // 8 apart both ways
        if (!sameChain(l))
            continue;
        EXPECT_LT(2.0 * l.distance + 1e-6, std::fabs(arc(l.a) - arc(l.b))) << l.a << ", " << l.b;
        acrossTheBend += (arc(l.a) < 56.0) != (arc(l.b) < 56.0);
    }
    EXPECT_GT(acrossTheBend, 4);
    // The tip against the rigid root: 8 over the mesh, 112 along the chain.
    bool tipToRoot = false;
    for (const HandleLimit& l : rt->distanceLimits)
        if (l.a == 3 && l.b == 0) {
            tipToRoot = true;
            EXPECT_NEAR(l.distance, 8.0f, 1e-5f);
        }
    EXPECT_TRUE(tipToRoot);
}

TEST(MedianEdgeLength, UpperMedianOfEveryTriangleEdge)
{
    EXPECT_EQ(MedianEdgeLength(Rig{}), 10.0);
    // Edges 3, 4, 5 and 3, 5, 4 (shared edge twice): 3 3 4 4 5 5, rank 3.
    EXPECT_EQ(MedianEdgeLength(RigFromMesh({{{0, 0}, {3, 0}, {3, 4}, {0, 4}}, {0, 1, 2, 0, 2, 3}})), 4.0);
}

// [Polyline helpers]

TEST(HermiteOnPolyline, Table)
{
    const Vec2 hint{2, 0};
    EXPECT_EQ(HermiteOnPolyline({}, hint, 0, 0.5), (Vec2{0, 0}));
    EXPECT_EQ(HermiteOnPolyline({{3, 4}}, hint, 7, 0.3), (Vec2{3, 4}));

    const std::vector<Vec2> bend = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(HermiteOnPolyline(bend, hint, 0, 0.0), bend[0]);
    EXPECT_EQ(HermiteOnPolyline(bend, hint, 0, 1.0), bend[1]);
    EXPECT_EQ(HermiteOnPolyline(bend, hint, 1, 1.0), bend[2]);
    EXPECT_EQ(HermiteOnPolyline(bend, hint, 9, 1.0), bend[2]);    // clamped to the last segment
    EXPECT_EQ(HermiteOnPolyline(bend, hint, -3, 0.0), bend[0]);   // and to the first
    // On the first segment: T0 = (1, 0) (the hint), T1 = (1, 1) / sqrt 2.
    const double r = 1.0 / std::sqrt(2.0);
    const Vec2 mid = HermiteOnPolyline(bend, hint, 0, 0.5);
    EXPECT_NEAR(mid.x, 0.5 * 10 + 0.125 * 10 * 1 - 0.125 * 10 * r, 1e-12);
    EXPECT_NEAR(mid.y, -0.125 * 10 * r, 1e-12);

    // A straight line with matching tangents is followed exactly, also
    // beyond its ends (t is not clamped).
    const std::vector<Vec2> line = {{1, 1}, {7, 1}};
    EXPECT_NEAR(HermiteOnPolyline(line, {1, 0}, 0, 0.5).x, 4.0, 1e-12);
    EXPECT_NEAR(HermiteOnPolyline(line, {1, 0}, 0, 2.0).x, 13.0, 1e-12);
}

TEST(PolylineTangent, Table)
{
    const std::vector<Vec2> bend = {{0, 0}, {10, 0}, {10, 10}};
    const double r = 1.0 / std::sqrt(2.0);
    struct Case {
        const char* name;
        std::vector<Vec2> polyline;
        Vec2 hint;
        int index;
        Vec2 tangent;
    };
    const Case cases[] = {
        {"root_takes_the_hint", bend, {0, -3}, 0, {0, -1}},
        {"root_without_hint_goes_forward", bend, {0, 1e-13}, 0, {1, 0}},
        {"interior_sums_both_sides", bend, {0, 1}, 1, {r, r}},
        {"tip_follows_the_last_segment", bend, {0, 1}, 2, {0, 1}},
        {"short_segments_are_skipped", {{0, 0}, {0.0005, 0}, {0.0005, 5}}, {1, 0}, 1, {1, 0}},
        {"short_segment_before_a_real_one", {{0, 0}, {3, 0}, {3, 0.0005}, {3, 4}}, {1, 0}, 2, {r, r}},
        {"reversal_goes_forward", {{0, 0}, {5, 0}, {0, 0}}, {1, 0}, 1, {-1, 0}},
        {"single_point_no_hint", {{4, 4}}, {0, 0}, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 t = PolylineTangent(c.polyline, c.hint, c.index);
        EXPECT_NEAR(t.x, c.tangent.x, 1e-12);
        EXPECT_NEAR(t.y, c.tangent.y, 1e-12);
    }
}

TEST(JoinPairedOutlines, ContinuesEachChainIntoItsPartner)
{
    const std::vector<std::vector<Vec2>> chains = {{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}}, {{0, 9}, {2, 9}}};
    std::vector<std::vector<Vec2>> out;
    JoinPairedOutlines(chains, nullptr, out);
    EXPECT_EQ(out, chains);
    const std::vector<ChainJoint> joints = {{0, 2}, {2, 1}};  // the second is not usable
    JoinPairedOutlines(chains, &joints, out);
    EXPECT_EQ(out[0], (std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {0, 9}}));
    EXPECT_EQ(out[1], chains[1]);
    EXPECT_EQ(out[2], (std::vector<Vec2>{{0, 9}, {2, 9}, {1, 0}, {0, 0}}));
}

TEST(BuildRigRuntime, JoinedChainSamplesFollowTheSharedCurve)
{
    // Chain 0's tip meets chain 1's: joined, the curve through chain 0
    // continues into chain 1, so its last sample dips below the straight
    // segment; unjoined, it lies on it.
    Rig rig = RigFromMesh(MakeGrid(12, 12, 4.0));
    AddChain(rig, {{2, 20}, {40, 20}});
    AddChain(rig, {{2, 44}, {40, 44}, {40, 22}});
    auto lastSample = [](const Rig& r) {
        const auto rt = BuildRigRuntime(r);
        EXPECT_TRUE(rt->ready) << rt->error;
        const size_t first = r.pins.size() + rt->rootVertexChains.size();
        for (size_t i = 0; i < rt->samples.size(); ++i)
            if (rt->samples[i].chain == 0 && rt->samples[i].t == 6.0 / 7.0) {
                const MeshConstraint& c = rt->meshSystem.constraints[first + i];
                Vec2 p;
                for (int k = 0; k < 3; ++k)
                    p = p + c.weights[k] * rt->meshSystem.rest[size_t(c.vertices[k])];
                return p;
            }
        ADD_FAILURE() << "no sample at t = 6/7";
        return Vec2{};
    };
    EXPECT_NEAR(lastSample(rig).y, 20.0, 1e-5);
    rig.joints = {{0, 1}};
    // The tangent at the shared tip is (1, 1) / sqrt 2: y = 20 + h11 * 38 / sqrt 2.
    const double t = 6.0 / 7.0;
    EXPECT_NEAR(lastSample(rig).y, 20.0 + (t * t * t - t * t) * 38.0 / std::sqrt(2.0), 1e-5);
}

} // namespace
} // namespace zub

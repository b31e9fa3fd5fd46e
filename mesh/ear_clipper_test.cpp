#include "mesh/ear_clipper.h"

#include "mesh/outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace zub {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<uint32_t> Clip(const RingSet& rings)
{
    EarClipper clipper;
    clipper.Run(rings);
    return clipper.Indices();
}

Ring Square(double x0, double y0, double size) { return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}; }

Ring Reversed(Ring r)
{
    std::reverse(r.begin(), r.end());
    return r;
}

Ring Regular(Vec2 c, double radius, int n, double phase = 0.0)
{
    Ring r;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * kPi * (k + phase) / n;
        r.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    return r;
}

Ring Star(Vec2 c, double outer, double inner, int spikes)
{
    Ring r;
    for (int k = 0; k < 2 * spikes; ++k) {
        const double a = kPi * k / spikes;
        const double rad = k % 2 ? inner : outer;
        r.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a)});
    }
    return r;
}

TEST(EarClipperTest, ExactSmallOutputs)
{
    EXPECT_EQ(Clip({{{0, 0}, {10, 0}, {0, 10}}}), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(Clip({{{0, 0}, {0, 10}, {10, 0}}}), (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_EQ(Clip({Square(0, 0, 10)}), (std::vector<uint32_t>{2, 3, 0, 2, 0, 1}));
    EXPECT_TRUE(Clip({}).empty());
    EXPECT_TRUE(Clip({{}}).empty());
    EXPECT_TRUE(Clip({{{0, 0}, {1, 1}}}).empty());
    EXPECT_TRUE(Clip({{{0, 0}, {1, 1}, {0, 0}}}).empty());
}

TEST(EarClipperTest, ClosingRepeatDropsTheNodeMadeLast)
{
    // Walked forwards: the last point's node goes.
    Ring ring = Square(0, 0, 10);
    ring.push_back(ring[0]);
    std::vector<uint32_t> out = Clip({ring});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 4u), 0);
    // Walked backwards (clockwise input): the first point's node goes.
    out = Clip({Reversed(ring)});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0u), 0);
}

TEST(EarClipperTest, HolesAndSteinerPoints)
{
    // Outer square with a square hole: 4 + 4 + 2 - 2 = 8 triangles.
    EXPECT_EQ(Clip({Square(0, 0, 10), Square(3, 3, 4)}).size(), 24u);
    // A one-point hole is bridged in and kept; the copy of it that the
    // bridge makes is filtered away, so the slit adds one node and two
    // triangles.
    std::vector<uint32_t> out = Clip({Square(0, 0, 10), {{5, 4}}});
    EXPECT_EQ(out.size(), 12u);
    EXPECT_GT(std::count(out.begin(), out.end(), 4u), 0);
    // So is a hole of two equal points; the second never appears.
    out = Clip({Square(0, 0, 10), {{5, 4}, {5, 4}}});
    EXPECT_GT(std::count(out.begin(), out.end(), 4u), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 5u), 0);
}

// The triangles as point triples, so that two numberings compare.
std::vector<Vec2> TrianglePoints(const Ring& ring, const std::vector<uint32_t>& indices)
{
    std::vector<Vec2> out;
    for (uint32_t i : indices)
        out.push_back(ring[i]);
    return out;
}

TEST(EarClipperTest, HashingDoesNotChangeTheTriangles)
{
    // 80 points are clipped without the z-order index. The same ring with
    // its first point repeated at the end counts 81 and uses the index; the
    // repeat is dropped before clipping and the walk starts at that point,
    // as it does for the 80 points rotated to end with it.
    std::mt19937_64 rng(5);
    for (int shape = 0; shape < 4; ++shape) {
        Ring ring;
        for (int k = 0; k < 80; ++k) {
            const double a = 2 * kPi * k / 80;
            const double r = shape == 0 ? (k % 2 ? 15 : 40) : 30 + double(rng() % 1000) / (shape * 20.0);
            ring.push_back({r * std::cos(a), r * std::sin(a)});
        }
        Ring repeated = ring;
        repeated.push_back(ring[0]);
        Ring rotated(ring.begin() + 1, ring.end());
        rotated.push_back(ring[0]);
        const std::vector<uint32_t> indexed = Clip({repeated});
        const std::vector<uint32_t> plain = Clip({rotated});
        ASSERT_EQ(indexed.size(), 3u * 78);
        EXPECT_EQ(TrianglePoints(repeated, indexed), TrianglePoints(rotated, plain)) << "shape " << shape;
    }
}

struct Fixture {
    const char* name;
    std::function<RingSet()> make;
};

// Properties of a clean triangulation of a simple polygon with holes.
void ExpectCompleteTriangulation(const RingSet& rings)
{
    size_t n = 0;
    std::vector<Vec2> points;
    double area = 0.0;
    for (size_t r = 0; r < rings.size(); ++r) {
        n += rings[r].size();
        points.insert(points.end(), rings[r].begin(), rings[r].end());
        area += (r == 0 ? 1 : -1) * std::fabs(SignedArea(rings[r]));
    }
    const std::vector<uint32_t> out = Clip(rings);
    ASSERT_EQ(out.size(), 3 * (n + 2 * (rings.size() - 1) - 2));
    std::vector<bool> used(n, false);
    double sum = 0.0;
    for (size_t t = 0; t < out.size(); t += 3) {
        ASSERT_LT(out[t], n);
        ASSERT_LT(out[t + 1], n);
        ASSERT_LT(out[t + 2], n);
        const Vec2 a = points[out[t]], b = points[out[t + 1]], c = points[out[t + 2]];
        const double twice = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        EXPECT_GT(twice, 0) << "triangle " << t / 3;
        sum += 0.5 * twice;
        used[out[t]] = used[out[t + 1]] = used[out[t + 2]] = true;
    }
    EXPECT_NEAR(sum, area, 1e-9 * std::fabs(area));
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

class EarClipperProperties : public ::testing::TestWithParam<Fixture> {};

TEST_P(EarClipperProperties, CountOrientationAreaAndUse) { ExpectCompleteTriangulation(GetParam().make()); }

RingSet Comb()
{
    Ring r = {{0, 0}, {200, 0}, {200, 10}};
    for (int t = 19; t >= 0; --t) {
        r.push_back({t * 10.0 + 6, 10});
        r.push_back({t * 10.0 + 6, 60});
        r.push_back({t * 10.0 + 2, 60});
        r.push_back({t * 10.0 + 2, 10});
    }
    r.push_back({0, 10});
    return {r};
}

// A thick spiral arm of 1000 points: 500 out along one curve, 500 back.
RingSet Spiral()
{
    Ring outer, inner;
    for (int k = 0; k < 500; ++k) {
        const double a = 0.3 + 6 * kPi * k / 499;
        const double r = 10 + 8 * a;
        outer.push_back({r * std::cos(a), r * std::sin(a)});
        inner.push_back({(r - 12) * std::cos(a), (r - 12) * std::sin(a)});
    }
    Ring ring = inner;
    ring.insert(ring.end(), outer.rbegin(), outer.rend());
    return {Reversed(ring)};
}

RingSet WithHoles(int holes)
{
    RingSet rings = {Regular({0, 0}, 100, 60)};
    for (int h = 0; h < holes; ++h)
        rings.push_back(Reversed(Regular({-50.0 + 50 * h, 10.0 * h}, 15, 7 + h)));
    return rings;
}

RingSet ManyHoles()
{
    // A 200-point disc and a 6 x 6 grid of small holes: the bridge search
    // goes through many chunks that change as holes are bridged.
    RingSet rings = {Regular({50, 50}, 75, 200)};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            rings.push_back(Regular({10 + 16.0 * x + (y % 2), 10 + 16.0 * y}, 4, 5 + (x + y) % 3, 0.1 * y));
    return rings;
}

// r = 40 + 10 sin(7a): a wavy ring of n points.
Ring Wavy(int n)
{
    Ring r;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * kPi * k / n;
        const double rad = 40 + 10 * std::sin(7 * a);
        r.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    return r;
}

const Fixture kFixtures[] = {
    {"convex", [] { return RingSet{Regular({0, 0}, 50, 20)}; }},
    {"convex_clockwise", [] { return RingSet{Reversed(Regular({0, 0}, 50, 20))}; }},
    {"concave_star", [] { return RingSet{Star({0, 0}, 50, 10, 12)}; }},
    {"comb", Comb},
    {"spiral_1000", Spiral},
    {"one_hole", [] { return WithHoles(1); }},
    {"two_holes", [] { return WithHoles(2); }},
    {"three_holes", [] { return WithHoles(3); }},
    {"hole_drawn_counter_clockwise", [] { return RingSet{Regular({0, 0}, 50, 12), Regular({5, 0}, 10, 6)}; }},
    {"many_holes", ManyHoles},
    {"star_80", [] { return RingSet{Star({0, 0}, 40, 15, 40)}; }},
    {"wavy_80", [] { return RingSet{Wavy(80)}; }},
    {"wavy_81", [] { return RingSet{Wavy(81)}; }},
    {"wavy_77_and_hole_4", [] { return RingSet{Wavy(77), Reversed(Square(-2, -2, 4))}; }},
};

INSTANTIATE_TEST_SUITE_P(Table, EarClipperProperties, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EarClipperTest, SelfOverlappingPolygonGivesFewerTrianglesWithoutCrashing)
{
    // A pentagram drawn as one ring crosses itself five times.
    Ring pentagram;
    for (int k = 0; k < 5; ++k) {
        const double a = 2 * kPi * (2 * k) / 5;
        pentagram.push_back({50 * std::cos(a), 50 * std::sin(a)});
    }
    // A hole that pokes out of its outer ring.
    const RingSet poking = {Square(0, 0, 10), Reversed(Square(5, 5, 10))};
    // A ring that doubles back over itself.
    const Ring folded = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {20, 5}, {20, 6}, {-5, 6}, {-5, -5}};
    for (const RingSet& rings : {RingSet{pentagram}, poking, RingSet{folded}}) {
        size_t n = 0;
        for (const Ring& r : rings)
            n += r.size();
        const std::vector<uint32_t> out = Clip(rings);
        EXPECT_LE(out.size(), 3 * (n + 2 * (rings.size() - 1) - 2));
        for (uint32_t i : out)
            EXPECT_LT(i, n);
    }
    EXPECT_LT(Clip({pentagram}).size(), 9u);
}

TEST(EarClipperTest, SixtyThousandPointsWithoutDeepRecursion)
{
    // A noisy disc with a noisy hole: the split fallback may run many times,
    // each half waiting on the clipper's own stack.
    std::mt19937_64 rng(11);
    Ring outer, hole;
    for (int k = 0; k < 50000; ++k) {
        const double a = 2 * kPi * k / 50000;
        const double r = 1000 + double(rng() % 1000) / 1000.0;
        outer.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int k = 0; k < 10000; ++k) {
        const double a = -2 * kPi * k / 10000;
        const double r = 300 + double(rng() % 1000) / 1000.0;
        hole.push_back({r * std::cos(a), r * std::sin(a)});
    }
    ExpectCompleteTriangulation({outer, hole});
}

} // namespace
} // namespace zub

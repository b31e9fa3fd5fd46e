/*
 * Tests the ring operations in mesh/outline.h against a table of cases, exact expected values and
 * slow brute-force references. A parameterized table runs each case through PrepareOutlines and
 * CheckOutlines. Both must give the same verdict and the same first message, and a failure must
 * leave the output set empty. The other tests cover cleaning, the fixed jitter, orientation by
 * depth, crossings, nesting, grouping and boundary rings taken from triangle meshes. Random tests
 * use std::mt19937_64 with fixed seeds, and each random ring set goes to both the library function
 * and a quadratic reference that must agree with it trial by trial.
 */
#include "mesh/outline.h"

#include "common/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

namespace zub {
namespace {

// Used to build rings with a coordinate that is not finite. PrepareOutlines must reject these with
// the not-a-number message, and CheckRingCrossings must answer false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Points run (x0,y0), (x0+size,y0), (x0+size,y0+size), (x0,y0+size), which is counter-clockwise in
// a y-up frame, so SignedArea is +size*size. Reversed, the area is -size*size: Square(0, 0, 2)
// gives 4 and Square(0, 0, 2, false) gives -4.
Ring Square(double x0, double y0, double size, bool counterClockwise = true)
{
    Ring r = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    if (!counterClockwise)
        std::reverse(r.begin(), r.end());
    return r;
}

// Uniform double in [0, 1) from the raw generator, the same on every target.
double Uniform(std::mt19937_64& rng) { return double(rng() >> 11) * 0x1.0p-53; }

// ---------------------------------------------------------------------------
// Messages

struct MessageCase {
    const char* name;
    RingSet rings;
    const char* message;  // nullptr: accepted
};

// Each instantiation receives one MessageCase from kMessageCases.
class OutlineMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(OutlineMessages, FirstFailureInOrder)
{
    // Starts with a sentinel so the test can tell that success leaves *message alone, while
    // failure overwrites it.
    std::string message = "untouched";
    OutlineSet set;
    // Filled before the call so the failure branch shows that PrepareOutlines empties `out` even
    // when the input fails validation.
    set.rings = {Square(0, 0, 1)};  // emptied whatever happens
    const bool ok = PrepareOutlines(GetParam().rings, set, &message);
    if (GetParam().message) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, GetParam().message);
        EXPECT_TRUE(set.rings.empty() && set.areas.empty() && set.depth.empty() && set.parent.empty());
    } else {
        EXPECT_TRUE(ok) << message;
        EXPECT_EQ(message, "untouched");
        // On success there is one prepared ring per input ring, even when cleaning removed points,
        // as in last_repeats_first.
        EXPECT_EQ(set.rings.size(), GetParam().rings.size());
    }
    std::string check;
    // `check` starts empty, so on success it must still be empty; on failure it must hold the same
    // sentence PrepareOutlines gave.
    EXPECT_EQ(CheckOutlines(GetParam().rings, &check), ok);
    EXPECT_EQ(check, GetParam().message ? GetParam().message : "");
    // Calling without a message pointer must give the same verdict.
    EXPECT_EQ(CheckOutlines(GetParam().rings), ok);
}

// These sentences are compared by exact string equality, so any change to the wording shown in the
// editor must be made here too.
const char* const kNoOutline = "There is no outline.";
const char* const kNotANumber = "The outline has a point that is not a number.";
const char* const kThreePoints = "An outline needs at least three points.";
const char* const kTooSmall = "An outline is too small, or its points are in a line.";
const char* const kCrosses = "The outline crosses itself (or another outline).";

// Worked cases. In points_within_1e-4 every later point is under 1e-4 from (0,0) (the farthest is
// (4e-5,4e-5), about 5.7e-5 away), so cleaning leaves one point. In closing_repeats_only the
// repeated (0,0) goes, then the trailing (0,0) closes onto the first point, leaving two points. A
// 0.5 square (area 0.25) is too small, but a 2 square (area 4) passes. The spike's (10,10)->(10,5)
// runs back along (10,0)->(10,10). In hole_touches_outer, (0,5) lies on the outer square's left
// edge.
const MessageCase kMessageCases[] = {
    {"no_ring", {}, kNoOutline},
    {"nan", {{{0, 0}, {10, 0}, {kNaN, 10}}}, kNotANumber},
    {"infinity", {Square(0, 0, 10), {{0, 0}, {10, 0}, {5, -kInf}}}, kNotANumber},
    {"two_points", {{{0, 0}, {10, 0}}}, kThreePoints},
    {"empty_ring", {Square(0, 0, 10), {}}, kThreePoints},
    {"points_within_1e-4", {{{0, 0}, {5e-5, 0}, {0, 5e-5}, {4e-5, 4e-5}}}, kThreePoints},
    {"closing_repeats_only", {{{0, 0}, {10, 0}, {0, 0}, {0, 0}}}, kThreePoints},
    // Ring by ring: the short ring 0 is met before the bad point of ring 1.
    {"short_ring_before_nan", {{{0, 0}, {1, 1}}, {{0, 0}, {kNaN, 0}, {1, 1}}}, kThreePoints},
    {"half_square", {Square(0, 0, 0.5)}, kTooSmall},
    {"collinear", {{{0, 0}, {5, 0}, {10, 0}}}, kTooSmall},
    {"two_by_two", {Square(0, 0, 2)}, nullptr},
    {"clockwise", {Square(0, 0, 2, false)}, nullptr},
    {"last_repeats_first", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}, nullptr},
    {"figure_eight", {{{0, 0}, {10, 10}, {10, 0}, {0, 30}}}, kCrosses},
    {"shared_point", {Square(0, 0, 10), Square(10, 10, 10)}, kCrosses},
    {"same_ring_twice", {Square(0, 0, 10), Square(0, 0, 10)}, kCrosses},
    {"spike", {{{0, 0}, {10, 0}, {10, 10}, {10, 5}, {0, 10}}}, kCrosses},
    {"hole_touches_outer", {Square(0, 0, 10), {{0, 5}, {5, 3}, {5, 7}}}, kCrosses},
    {"nested", {Square(0, 0, 10), Square(2, 2, 6), Square(4, 4, 2)}, nullptr},
    // Too small is decided before crossings.
    {"small_and_crossing", {Square(0, 0, 10), Square(0, 0, 10), Square(20, 0, 0.5)}, kTooSmall},
};

// gtest accepts only letters, digits and underscores in test names, so every other character
// becomes '_': points_within_1e-4 becomes points_within_1e_4.
INSTANTIATE_TEST_SUITE_P(Table, OutlineMessages, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return n;
                         });

// ---------------------------------------------------------------------------
// Cleaning and jitter

TEST(CleanRing, DropsNearRepeatsAndClosingPoints)
{
    // Trace: (0,0) is kept; (0,5e-5) is within 1e-4 of it and dropped. (10,0) is kept and its
    // repeat dropped. (10,10) is kept, and so is (5e-5,0), which is far from (10,10). (0,0) is
    // within 1e-4 of (5e-5,0) and dropped. Last, the trailing (5e-5,0) closes onto the first point
    // and goes, leaving three points.
    Ring r = {{0, 0}, {0, 5e-5}, {10, 0}, {10, 0}, {10, 10}, {5e-5, 0}, {0, 0}};
    CleanRing(r);
    EXPECT_EQ(r, (Ring{{0, 0}, {10, 0}, {10, 10}}));
    // When all points coincide, the first point stays: the ring is not emptied by treating its
    // last point as closing onto itself.
    Ring single = {{1, 1}, {1, 1}};
    CleanRing(single);
    EXPECT_EQ(single.size(), 1u);
}

TEST(JitterHashTest, GoldenValues)
{
    // From the formula: h = ((point + 1) * C1) ^ ((ring + 1) * C2),
    // z = (h ^ (h >> 29)) * C3, low ^ high half of z.
    EXPECT_EQ(JitterHash(0, 0), 0x3a69a35fu);
    EXPECT_EQ(JitterHash(5, 2), 0xcba2d705u);
    EXPECT_EQ(JitterHash(123456, 7), 0xbfd8406fu);
    // JitterOffset takes the point index, then the ring index (see its use with j and i below).
    // Both expected offsets are under 1e-5, the bound PrepareOutlines keeps.
    double dx, dy;
    JitterOffset(5, 2, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 6.798657206073092e-06);
    EXPECT_DOUBLE_EQ(dy, 5.909056229495689e-06);
}

TEST(PrepareOutlinesTest, JitterIsDeterministicAndTiny)
{
    // The outer squares are counter-clockwise, the hole is clockwise, and no two points are near
    // each other. So no point is removed or reordered, and prepared point j of ring i can be
    // compared with drawn point j.
    RingSet rings = {Square(0, 0, 100), Square(20, 20, 30, false), Square(200, 0, 50)};
    OutlineSet a, b;
    ASSERT_TRUE(PrepareOutlines(rings, a));
    ASSERT_TRUE(PrepareOutlines(rings, b));
    ASSERT_EQ(a.rings.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(a.rings[i].size(), b.rings[i].size());
        // memcmp compares bytes, so two runs must produce identical bit patterns, not merely
        // values that compare equal.
        EXPECT_EQ(std::memcmp(a.rings[i].data(), b.rings[i].data(), a.rings[i].size() * sizeof(Vec2)), 0);
        for (size_t j = 0; j < rings[i].size(); ++j) {
            // Ring 1 (a hole drawn clockwise) keeps its direction.
            const Vec2 moved = a.rings[i][j];
            const Vec2 drawn = rings[i][j];
            double dx, dy;
            JitterOffset(j, i, dx, dy);
            // Exact equality: the prepared point is the drawn point plus the offset in double
            // arithmetic, with nothing else changed.
            EXPECT_EQ(moved.x, drawn.x + dx);
            EXPECT_EQ(moved.y, drawn.y + dy);
            EXPECT_LE(std::fabs(moved.x - drawn.x), 1e-5);
            EXPECT_LE(std::fabs(moved.y - drawn.y), 1e-5);
        }
    }
}

TEST(PrepareOutlinesTest, OrientsByDepthWhateverTheDrawingDirection)
{
    // Each of the three low bits sets one square's drawing direction, so all eight combinations
    // are run. For example, directions == 5 draws rings 0 and 2 counter-clockwise and ring 1
    // clockwise.
    for (int directions = 0; directions < 8; ++directions) {
        RingSet rings = {Square(0, 0, 100, directions & 1), Square(10, 10, 80, directions & 2),
                         Square(30, 30, 40, directions & 4)};
        OutlineSet set;
        ASSERT_TRUE(PrepareOutlines(rings, set));
        EXPECT_EQ(set.depth, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(set.parent, (std::vector<int32_t>{-1, 0, 1}));
        // The sign of each area follows depth (even positive, odd negative), whatever direction
        // the ring was drawn in.
        EXPECT_GT(set.areas[0], 0);
        EXPECT_LT(set.areas[1], 0);
        EXPECT_GT(set.areas[2], 0);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(set.areas[i], SignedArea(set.rings[i]));
        // The middle square has side 80, so its area is -6400. The 1e-2 allowance covers the
        // jitter, which moves each corner by at most 1e-5.
        EXPECT_NEAR(set.areas[1], -6400, 1e-2);
    }
}

// ---------------------------------------------------------------------------
// Crossings

// Every pair of segments, with the same rules as the grid version.
bool CrossingsBruteForce(const RingSet& rings)
{
    // The ring and edge indices are kept so that neighbouring edges of the same ring can be
    // recognised and skipped.
    struct Seg {
        size_t ring, edge;
        Vec2 a, b;
    };
    std::vector<Seg> segs;
    for (size_t r = 0; r < rings.size(); ++r) {
        const size_t n = rings[r].size();
        // One ring with fewer than three points fails the whole set.
        if (n < 3)
            return false;
        for (size_t k = 0; k < n; ++k) {
            const Vec2 a = rings[r][k], b = rings[r][(k + 1) % n], c = rings[r][(k + 2) % n];
            // A squared length of at most 1e-8 means the edge is at most 1e-4 long, which counts
            // as zero length.
            if (Dot(b - a, b - a) <= 1e-8)
                return false;
            const Vec2 u = a - b, v = c - b;
            // u points from b back to a and v points from b on to c. A positive dot product means
            // the path turns back by more than 90 degrees. A cross product that is tiny relative
            // to |u||v| means a, b and c are collinear, so the second edge runs back along the
            // first.
            if (Dot(u, v) > 0 && std::fabs(Cross(b - a, c - a)) <= 1e-9 * std::sqrt(Dot(u, u)) * std::sqrt(Dot(v, v)))
                return false;
            segs.push_back({r, k, a, b});
        }
    }
    // Squared distance from p to segment ab: p is projected onto the line and the parameter t is
    // clamped to [0,1]. A zero-length segment uses the distance to a.
    auto dist2 = [](Vec2 p, Vec2 a, Vec2 b) {
        const Vec2 d = b - a;
        const double l = Dot(d, d);
        const double t = l > 0 ? std::clamp(Dot(p - a, d) / l, 0.0, 1.0) : 0.0;
        const Vec2 q = p - (a + t * d);
        return Dot(q, q);
    };
    // Only strictly opposite signs count. A zero cross product (an endpoint on the other line) is
    // left to the distance check.
    auto opposite = [](double x, double y) { return (x > 0 && y < 0) || (x < 0 && y > 0); };
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size(); ++j) {
            const Seg& d = segs[i];
            const Seg& g = segs[j];
            // Neighbouring edges share an endpoint, so their distance is 0 and they are skipped.
            // With n = 4, edges 3 and 0 are neighbours because (3+1)%4 == 0.
            if (d.ring == g.ring) {
                const size_t n = rings[d.ring].size();
                if ((d.edge + 1) % n == g.edge || (g.edge + 1) % n == d.edge)
                    continue;
            }
            // A proper crossing: each segment's endpoints lie strictly on opposite sides of the
            // other segment's line.
            if (opposite(Cross(d.b - d.a, g.a - d.a), Cross(d.b - d.a, g.b - d.a)) &&
                opposite(Cross(g.b - g.a, d.a - g.a), Cross(g.b - g.a, d.b - g.a)))
                return false;
            // When two segments do not cross, their closest approach involves an endpoint, so four
            // point-to-segment distances are enough. The limit 1e-8 is the 1e-4 touch threshold
            // squared.
            const double m = std::min(std::min(dist2(d.a, g.a, g.b), dist2(d.b, g.a, g.b)),
                                      std::min(dist2(g.a, d.a, d.b), dist2(g.b, d.a, d.b)));
            if (m <= 1e-8)
                return false;
        }
    return true;
}

// Each angle offset, 0.8/points of a turn, is below the step of 1/points, so the angles rise with
// k. Radii range from 0.4 to 1 times `radius`.
Ring StarRing(std::mt19937_64& rng, Vec2 centre, double radius, int points)
{
    Ring r;
    for (int k = 0; k < points; ++k) {
        const double angle = 2 * std::numbers::pi * (k + 0.8 * Uniform(rng)) / points;
        const double rad = radius * (0.4 + 0.6 * Uniform(rng));
        r.push_back({centre.x + rad * std::cos(angle), centre.y + rad * std::sin(angle)});
    }
    return r;
}

TEST(CheckRingCrossingsTest, AgreesWithBruteForceOnCloseStars)
{
    // A fixed seed makes every failing trial number reproducible.
    std::mt19937_64 rng(20240601);
    int crossing = 0, clear = 0;
    for (int trial = 0; trial < 300; ++trial) {
        RingSet rings;
        const int count = 1 + int(rng() % 4);
        for (int i = 0; i < count; ++i) {
            const Vec2 centre{30 * Uniform(rng), 30 * Uniform(rng)};
            rings.push_back(StarRing(rng, centre, 4 + 12 * Uniform(rng), 3 + int(rng() % 40)));
        }
        const bool expected = CrossingsBruteForce(rings);
        // Overlaps between up to four stars centred in a 30 by 30 square provide crossing cases,
        // and spread-out stars provide clear ones.
        EXPECT_EQ(CheckRingCrossings(rings), expected) << "trial " << trial;
        (expected ? clear : crossing) += 1;
    }
    // Both answers must be well represented for the comparison to mean much.
    EXPECT_GT(crossing, 50);
    EXPECT_GT(clear, 50);
}

TEST(CheckRingCrossingsTest, TouchThresholdAndDegenerateInput)
{
    // Two squares side by side with a gap just under and just over 1e-4.
    EXPECT_FALSE(CheckRingCrossings({Square(0, 0, 10), Square(10 + 0.9e-4, 0, 10)}));
    EXPECT_TRUE(CheckRingCrossings({Square(0, 0, 10), Square(10 + 1.1e-4, 0, 10)}));
    // A corner pointing at an edge from just under and just over 1e-4.
    EXPECT_FALSE(CheckRingCrossings({Square(0, 0, 10), {{5, 10 + 0.9e-4}, {8, 15}, {2, 15}}}));
    EXPECT_TRUE(CheckRingCrossings({Square(0, 0, 10), {{5, 10 + 1.1e-4}, {8, 15}, {2, 15}}}));
    EXPECT_FALSE(CheckRingCrossings({{{0, 0}, {10, 0}, {10, 10}, {10, 5}}}));  // spike
    EXPECT_FALSE(CheckRingCrossings({}));
    // One short ring makes the whole set fail, even next to a valid square.
    EXPECT_FALSE(CheckRingCrossings({Square(0, 0, 10), {{0, 0}, {1, 1}}}));
    EXPECT_FALSE(CheckRingCrossings({{{0, 0}, {10, 0}, {10, 0}, {0, 10}}}));  // zero-length edge
    EXPECT_FALSE(CheckRingCrossings({{{0, 0}, {10, kNaN}, {0, 10}}}));
    EXPECT_FALSE(CheckRingCrossings({{{0, 0}, {kInf, 0}, {0, 10}}}));
    // Extents that overflow a double still end (one grid cell).
    EXPECT_TRUE(CheckRingCrossings({{{-1e308, -1e308}, {1e308, -1e308}, {0, 1e308}}}));
}

TEST(CheckRingCrossingsTest, DenseRingOverALargeExtent)
{
    // 40,000 unit edges around a 10,000 square: the grid has to grow its
    // cells to stay within its cell budget, and still sees a touch.
    Ring big;
    for (int i = 0; i < 10000; ++i)
        big.push_back({double(i), 0});
    for (int i = 0; i < 10000; ++i)
        big.push_back({10000, double(i)});
    for (int i = 0; i < 10000; ++i)
        big.push_back({10000.0 - i, 10000});
    for (int i = 0; i < 10000; ++i)
        big.push_back({0, 10000.0 - i});
    // The small square lies far from every edge of the big ring, so the set is accepted.
    EXPECT_TRUE(CheckRingCrossings({big, Square(5000, 5000, 10)}));
    EXPECT_FALSE(CheckRingCrossings({big, {{5000.5, 0.00005}, {5010, 10}, {5000, 10}}}));
    EXPECT_FALSE(CheckRingCrossings({big, {{5000.5, -1}, {5010, 10}, {5000, 10}}}));
}

// ---------------------------------------------------------------------------
// Nesting and grouping

TEST(NestRingsTest, ThreeNestedSquaresAndGroups)
{
    // Ring 2 has depth 2, which is even, so it opens its own group instead of being a hole of ring
    // 1. Ring 3 encloses nothing and is enclosed by nothing. Groups follow ring order, giving
    // outers 0, 2 and 3.
    const RingSet rings = {Square(0, 0, 100), Square(10, 10, 80), Square(30, 30, 40), Square(200, 0, 10)};
    std::vector<int32_t> depth, parent;
    const auto groups = GroupRings(rings, &depth, &parent);
    EXPECT_EQ(depth, (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(parent, (std::vector<int32_t>{-1, 0, 1, -1}));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].outer, 0);
    EXPECT_EQ(groups[0].holes, (std::vector<int32_t>{1}));
    EXPECT_EQ(groups[1].outer, 2);
    EXPECT_TRUE(groups[1].holes.empty());
    EXPECT_EQ(groups[2].outer, 3);
}

TEST(NestRingsTest, EmptyRingCastsNoRayAndOddRingsWithoutAGroupAreLeftOut)
{
    // Ring 1 has no points, so it stays at depth 0 with parent -1. It also encloses nothing: ring
    // 2 still gets depth 1 and parent 0.
    RingSet rings = {Square(0, 0, 100), {}, Square(10, 10, 10)};
    std::vector<int32_t> depth, parent;
    // The areas are given by hand as the squares' 100² and 10², and 0 for the empty ring.
    NestRings(rings, {10000, 0, 100}, depth, parent);
    EXPECT_EQ(depth, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(parent, (std::vector<int32_t>{-1, -1, 0}));

    NestRings({}, {}, depth, parent);
    EXPECT_TRUE(depth.empty() && parent.empty());
    NestRings({{}, {}}, {0, 0}, depth, parent);
    EXPECT_EQ(depth, (std::vector<int32_t>{0, 0}));
}

// Depth and parent by testing each ring's first point against every ring.
void NestBruteForce(const RingSet& rings, const std::vector<double>& areas, std::vector<int32_t>& depth,
                    std::vector<int32_t>& parent)
{
    // Reference version: an even-odd ray cast towards +x from ring j's first point against each
    // other ring. Depth is the number of enclosing rings, and the parent is the enclosing ring of
    // smallest |area|; the strict comparison keeps the lower index on a tie.
    depth.assign(rings.size(), 0);
    parent.assign(rings.size(), -1);
    for (size_t j = 0; j < rings.size(); ++j) {
        const Vec2 p = rings[j][0];
        for (size_t v = 0; v < rings.size(); ++v) {
            if (v == j)
                continue;
            bool inside = false;
            const Ring& r = rings[v];
            for (size_t k = 0; k < r.size(); ++k) {
                const Vec2 a = r[k], b = r[(k + 1) % r.size()];
                // The half-open test counts a vertex exactly at the ray's height once and skips
                // horizontal edges. Skipping horizontal edges also keeps b.y - a.y nonzero in the
                // division.
                if ((a.y <= p.y) != (b.y <= p.y) && a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y) > p.x)
                    inside = !inside;
            }
            if (inside) {
                ++depth[j];
                if (parent[j] < 0 || std::fabs(areas[v]) < std::fabs(areas[size_t(parent[j])]))
                    parent[j] = int32_t(v);
            }
        }
    }
}

TEST(NestRingsTest, AgreesWithBruteForceOnRandomNestedCircles)
{
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
        // Concentric families of circles at random places: families may
        // overlap one another, which the ray rule must still count alike.
        RingSet rings;
        const int families = 1 + int(rng() % 4);
        for (int f = 0; f < families; ++f) {
            const Vec2 c{200 * Uniform(rng), 200 * Uniform(rng)};
            const int levels = 1 + int(rng() % 4);
            for (int l = 0; l < levels; ++l) {
                // Circles in one family share a centre and have radii of about 60, 30, 20 and 15
                // (each plus up to 3), so within a family each level sits inside the one before.
                const double radius = 60.0 / (l + 1) + 3 * Uniform(rng);
                const int n = 5 + int(rng() % 30);
                const double phase = Uniform(rng);
                Ring ring;
                for (int k = 0; k < n; ++k) {
                    const double a = 2 * std::numbers::pi * (k + phase) / n;
                    ring.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
                }
                // A random direction per ring checks that nesting ignores orientation.
                if (rng() & 1)
                    std::reverse(ring.begin(), ring.end());
                rings.push_back(ring);
            }
        }
        // Shuffling breaks any link between ring index and nesting level.
        std::shuffle(rings.begin(), rings.end(), rng);
        std::vector<double> areas;
        for (const Ring& r : rings)
            areas.push_back(SignedArea(r));
        std::vector<int32_t> depth, parent, refDepth, refParent;
        NestRings(rings, areas, depth, parent);
        NestBruteForce(rings, areas, refDepth, refParent);
        EXPECT_EQ(depth, refDepth) << "trial " << trial;
        EXPECT_EQ(parent, refParent) << "trial " << trial;
    }
}

// ---------------------------------------------------------------------------
// Mesh boundary

TEST(MeshBoundaryRingsTest, SquareOfTwoTriangles)
{
    // Vertex 0 is the top-right corner, so the ring starts there.
    const std::vector<float> v = {10, 10, 0, 0, 10, 0, 0, 10};
    // Both triangles are counter-clockwise and share the diagonal 0-1, so the boundary is
    // 1->2->0->3->1. Starting at the smallest index, 0, gives (10,10), (0,10), (0,0), (10,0).
    const RingSet rings = MeshBoundaryRings(v, {1, 2, 0, 1, 0, 3}, 0.05);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0], (Ring{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
    EXPECT_GT(SignedArea(rings[0]), 0);
    // Clockwise triangles give the ring the other way round.
    const RingSet flipped = MeshBoundaryRings(v, {1, 0, 2, 1, 3, 0}, 0.05);
    ASSERT_EQ(flipped.size(), 1u);
    EXPECT_LT(SignedArea(flipped[0]), 0);
    EXPECT_TRUE(MeshBoundaryRings(v, {}, 0.05).empty());
}

TEST(MeshBoundaryRingsTest, AnnulusGivesTwoRingsOfOppositeSign)
{
    // Outer square 0..3 (side 30), inner square 4..7 (side 10), eight triangles.
    const std::vector<float> v = {0, 0, 30, 0, 30, 30, 0, 30, 10, 10, 20, 10, 20, 20, 10, 20};
    // The outer boundary runs 0->1->2->3. The inner edges run 5->4, 6->5, 7->6 and 4->7, so the
    // inner ring starts at 4 and is clockwise. The ring holding vertex 0 comes first because it
    // has the smaller index.
    const std::vector<int32_t> t = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    const RingSet rings = MeshBoundaryRings(v, t, 0.05);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].size(), 4u);
    EXPECT_EQ(rings[0][0], (Vec2{0, 0}));
    EXPECT_DOUBLE_EQ(SignedArea(rings[0]), 900);
    EXPECT_EQ(rings[1][0], (Vec2{10, 10}));
    EXPECT_DOUBLE_EQ(SignedArea(rings[1]), -100);
}

TEST(MeshBoundaryRingsTest, ToleranceDropsStraightRunsAndKeepsCorners)
{
    // A 4 x 1 strip of unit squares: ten boundary vertices, six of them on
    // straight runs; one boundary vertex sits 0.01 off the line.
    std::vector<float> v;
    for (int i = 0; i <= 4; ++i) {
        v.push_back(float(i));
        v.push_back(i == 2 ? 0.01f : 0.0f);
    }
    for (int i = 0; i <= 4; ++i) {
        v.push_back(float(i));
        v.push_back(1);
    }
    std::vector<int32_t> t;
    for (int i = 0; i < 4; ++i) {
        t.insert(t.end(), {i, i + 1, i + 6});
        t.insert(t.end(), {i, i + 6, i + 5});
    }
    const RingSet tight = MeshBoundaryRings(v, t, 0.0);
    ASSERT_EQ(tight.size(), 1u);
    // At tolerance 0, the top vertices at x = 1, 2, 3 lie exactly on the line y = 1 and are
    // dropped. (1,0) is kept because it lies 0.005 off the line from (0,0) to (2,0.01). The float
    // 0.01f comes through widened to double.
    EXPECT_EQ(tight[0], (Ring{{0, 0}, {1, 0}, {2, double(0.01f)}, {3, 0}, {4, 0}, {4, 1}, {0, 1}}));
    const RingSet loose = MeshBoundaryRings(v, t, 0.05);
    ASSERT_EQ(loose.size(), 1u);
    // At 0.05 every bottom vertex goes, since the largest deviation, 0.01 at x = 2, is within
    // tolerance.
    EXPECT_EQ(loose[0], (Ring{{0, 0}, {4, 0}, {4, 1}, {0, 1}}));
}

TEST(MeshBoundaryRingsTest, EdgeUsedThreeTimesAndBadIndices)
{
    const std::vector<float> v = {0, 0, 10, 0, 5, 10, 5, -10, 15, 5};
    // Edge 0-1 is used by three triangles: it is no boundary; the walk from 1
    // along 1-2-0 then finds no way on and is dropped.
    const RingSet three = MeshBoundaryRings(v, {0, 1, 2, 1, 0, 3, 0, 1, 4}, 0);
    ASSERT_EQ(three.size(), 1u);
    // The ring 0->3->1->4 is made from the boundary edges of the second and third triangles. It
    // starts at vertex 0, the smallest index.
    EXPECT_EQ(three[0], (Ring{{0, 0}, {5, -10}, {10, 0}, {15, 5}}));
    // Indices outside the vertex list and a stray entry are ignored.
    const RingSet r = MeshBoundaryRings(v, {0, 1, 2, 3, 4, 99, 7}, 0);
    ASSERT_EQ(r.size(), 1u);
    // Seven entries make two whole triples and one leftover. The triple 3, 4, 99 names a vertex
    // beyond the five given and yields no ring, so only triangle 0, 1, 2 remains.
    EXPECT_EQ(r[0], (Ring{{0, 0}, {10, 0}, {5, 10}}));
}

} // namespace
} // namespace zub

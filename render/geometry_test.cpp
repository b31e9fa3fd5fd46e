/*
 * Table tests for the geometry helpers. Each case names an input and the exact rectangle it
 * expects, and the name is printed on failure. They pin the one-pixel growth, the strict
 * kBoundsLimit cut, NaN and infinity, the float overload matching the double one, and LimitRect's
 * centring and rounding. They also check which triangles InputRectForMesh keeps when a posed grid
 * sits 100 pixels away from its rest place.
 */
#include "render/geometry.h"

#include "testing/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct BoundsCase {
    const char* name;
    std::vector<double> xy;
    Affine2 m;
    IRect expected;
};

TEST(TransformedBounds, Table)
{
    // Worked rows: 'affine applied' maps (1, 1) and (2, 3) to x 12 and 14 and y -1 and -3, which
    // grow to {11, -4, 15, 0}. 'At the limit' fails because -10000000 is not strictly above
    // -kBoundsLimit.
    const BoundsCase cases[] = {
        {"single point", {3.2, 4.7}, {}, {2, 3, 5, 6}},
        {"whole numbers grow by one", {0, 0, 10, 20}, {}, {-1, -1, 11, 21}},
        {"trailing odd value ignored", {3.2, 4.7, 1000}, {}, {2, 3, 5, 6}},
        {"no pair", {3.2}, {}, {}},
        {"nothing", {}, {}, {}},
        {"affine applied", {1, 1, 2, 3}, {2, 0, 10, 0, -1, 0}, {11, -4, 15, 0}},
        {"just inside the limit", {-9999999.5, 0, 9999999.5, 0}, {}, {-10000001, -1, 10000001, 1}},
        {"at the limit", {-10000000, 0, 5, 5}, {}, {}},
        {"beyond the limit", {0, 0, 5, 2e7}, {}, {}},
        {"NaN point", {0, 0, kNaN, 5, 10, 10}, {}, {}},
        {"infinite point", {0, 0, kInf, 5}, {}, {}},
        {"NaN affine", {0, 0, 1, 1}, {kNaN, 0, 0, 0, 1, 0}, {}},
    };
    for (const BoundsCase& c : cases)
        EXPECT_EQ(TransformedBounds(c.xy, c.m), c.expected) << c.name;
}

struct LimitCase {
    const char* name;
    IRect rect, focus;
    int32_t w, h;
    IRect expected;
};

TEST(LimitRect, Table)
{
    // Worked rows: 'odd centre sum' has sum -7, which halves to -3 by truncation; minus 5 that
    // gives left -8. 'Full int32 range' has sum -1, which halves to 0, so the 30000-wide span is
    // centred on zero.
    const LimitCase cases[] = {
        {"focus near the right edge", {0, 0, 100, 10}, {80, 0, 90, 10}, 40, 100, {60, 0, 100, 10}},
        {"centred on the focus", {0, 0, 100, 10}, {40, 0, 50, 10}, 40, 100, {25, 0, 65, 10}},
        {"focus near the left edge", {0, 0, 100, 10}, {-50, 0, 5, 10}, 40, 100, {0, 0, 40, 10}},
        {"empty focus: centred on the rect", {0, 0, 100, 10}, {50, 0, 50, 10}, 40, 100, {30, 0, 70, 10}},
        {"fits: unchanged", {-5, -5, 20, 20}, {0, 0, 1, 1}, 25, 25, {-5, -5, 20, 20}},
        {"down the rect", {0, -100, 10, 100}, {0, 90, 10, 95}, 100, 50, {0, 50, 10, 100}},
        {"odd centre sum rounds toward zero", {-100, 0, 100, 1}, {-7, 0, 0, 1}, 10, 10, {-8, 0, 2, 1}},
        {"limit below 2 counts as 1", {0, 0, 10, 10}, {4, 4, 6, 6}, 0, -3, {5, 5, 6, 6}},
        {"empty rect unchanged", {5, 5, 5, 9}, {0, 0, 1, 1}, 1, 1, {5, 5, 5, 9}},
        {"inverted rect unchanged", {9, 0, 5, 9}, {0, 0, 1, 1}, 1, 1, {9, 0, 5, 9}},
        {"full int32 range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 0, 0}, 30000, 30000,
         {-15000, -15000, 15000, 15000}},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(LimitRect(c.rect, c.focus, c.w, c.h), c.expected) << c.name;
}

TEST(TransformedBounds, FloatPointsWidened)
{
    // The same points as floats and as doubles must give the same box under an affine with shear
    // and offsets.
    const std::vector<float> rest = {3.2f, 4.7f, -1.0f, 0.5f};
    const std::vector<double> wide(rest.begin(), rest.end());
    const Affine2 m{1.5, 0.25, 7, -0.5, 2, 1};
    EXPECT_EQ(TransformedBounds(rest, m), TransformedBounds(wide, m));
    EXPECT_EQ(TransformedBounds(std::vector<float>{3.2f, 4.7f}, {}), (IRect{2, 3, 5, 6}));
}

TEST(InputRectForMesh, Table)
{
    // Two cells of 10 pixels side by side (triangles 0, 1 left; 2, 3 right),
    // posed 100 pixels right of their rest.
    testing::TestMesh mesh = testing::GridMesh(2, 1, 10.0f);
    // Only x moves, so the posed boxes lie 200 output pixels right of the mapped rest boxes, and
    // the output selects triangles by their posed place.
    for (size_t i = 0; i < mesh.posed.size(); i += 2)
        mesh.posed[i] += 100.0;
    const Affine2 twice{2, 0, 5, 0, 2, -3};  // rest x 0..20 -> 5..45, y 0..10 -> -3..17

    struct Case {
        const char* name;
        IRect output;
        IRect expected;
    };
    // Through twice, the left cell is posed at 205..225, grown to 204..226, and the right cell at
    // 225..245, grown to 224..246. An output from 205 to 215 therefore meets only the left cell,
    // whose rest x 0..10 maps and grows to 4..26.
    const Case cases[] = {
        {"the whole pose", {0, -100, 500, 100}, {4, -4, 46, 18}},
        {"left cell only", {205, 0, 215, 5}, {4, -4, 26, 18}},
        {"past the right cell's grown box", {246, -100, 300, 100}, {}},
        {"inside the right cell's grown box", {245, -100, 300, 100}, {24, -4, 46, 18}},
        {"the rest place is not the posed place", {0, 0, 60, 20}, {}},
        {"empty output", {210, 0, 210, 5}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputRectForMesh(mesh.View(), twice, c.output), c.expected) << c.name;

    // Posed vertices that do not match the rest vertices give nothing.
    testing::TestMesh broken = mesh;
    broken.posed.pop_back();
    EXPECT_EQ(InputRectForMesh(broken.View(), twice, {0, -100, 500, 100}), IRect{});

    // A triangle posed beyond the limits or at NaN is skipped, the rest kept.
    testing::TestMesh far = mesh;
    far.posed[2 * 5] = 1e9;  // vertex 5: the right cell's far corner, in triangle 3 only
    // Only triangle 3 goes. The box is still full, so triangle 2 still reaches rest x 20 through
    // the affine.
    EXPECT_EQ(InputRectForMesh(far.View(), twice, {0, -100, 500, 100}), (IRect{4, -4, 46, 18}));
    far.posed[2 * 2 + 1] = std::nan("");  // vertex 2: in both right triangles
    // With both right triangles gone, only the left cell's rest span remains, which gives x 4..26.
    EXPECT_EQ(InputRectForMesh(far.View(), twice, {0, -100, 500, 100}), (IRect{4, -4, 26, 18}));
}

} // namespace
} // namespace zub

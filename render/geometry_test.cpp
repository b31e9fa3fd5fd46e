#include "render/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Affine2Invert, IdentityAndRoundTrip)
{
    Affine2 inv{9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(Affine2{}.Invert(inv));
    EXPECT_EQ(inv, Affine2{});

    const Affine2 m{0.8, -0.6, 12.5, 0.3, 1.7, -40.0};
    ASSERT_TRUE(m.Invert(inv));
    for (auto [x, y] : {std::pair{0.0, 0.0}, {3.5, -7.25}, {1000.0, 250.0}}) {
        const double u = m.a * x + m.b * y + m.c, v = m.d * x + m.e * y + m.f;
        EXPECT_NEAR(inv.a * u + inv.b * v + inv.c, x, 1e-9);
        EXPECT_NEAR(inv.d * u + inv.e * v + inv.f, y, 1e-9);
    }
}

TEST(Affine2Invert, RefusesSingularAndNonFinite)
{
    const Affine2 untouched{1, 2, 3, 4, 5, 6};
    const Affine2 cases[] = {
        {1e-13, 0, 0, 0, 1, 0},   // determinant 1e-13
        {1, 2, 0, 2, 4, 0},       // rank 1
        {kNaN, 0, 0, 0, 1, 0},
        {kInf, 0, 0, 0, 1, 0},
        {1, 0, kInf, 0, 1, 0},    // finite determinant, infinite translation
        {1, 0, 0, 0, 1, kNaN},
    };
    for (const Affine2& m : cases) {
        Affine2 out = untouched;
        EXPECT_FALSE(m.Invert(out)) << m.a << " " << m.c << " " << m.f;
        EXPECT_EQ(out, untouched);
    }
    Affine2 out;
    EXPECT_TRUE((Affine2{1e-6, 0, 0, 0, 2e-6, 0}.Invert(out)));  // determinant 2e-12: small but usable
}

struct BoundsCase {
    const char* name;
    std::vector<double> xy;
    Affine2 m;
    IRect expected;
};

TEST(TransformedBounds, Table)
{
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

} // namespace
} // namespace zub

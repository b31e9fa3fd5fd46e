// The plain types header must build on its own, with nothing included before it.
#include "base/types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace zub {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The defaulted operator== compares every field: waveTimeShift is the last member of Dynamics, so
// changing it alone must make the copies unequal.
TEST(PlainTypes, Values)
{
    Dynamics d;
    d.randomSeed = 1;
    d.quality = 1;
    Dynamics e = d;
    EXPECT_EQ(d, e);
    e.waveTimeShift = 0.25;
    EXPECT_NE(d, e);
    // 1*3 + 2*4 = 11; the x and y unit vectors give 1*1 - 0*0 = 1.
    EXPECT_EQ(Dot(Vec2{1, 2}, Vec2{3, 4}), 11.0);
    EXPECT_EQ(Cross(Vec2{1, 0}, Vec2{0, 1}), 1.0);
    EXPECT_EQ(IRect{}, (IRect{0, 0, 0, 0}));
}

TEST(Affine2Invert, IdentityAndRoundTrip)
{
    // Filling inv with 9s shows Invert wrote every field of the identity's inverse.
    Affine2 inv{9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(Affine2{}.Invert(inv));
    EXPECT_EQ(inv, Affine2{});

    // Determinant 0.8*1.7 - (-0.6)*0.3 = 1.54, well above the 1e-12 limit.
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
    // A NaN determinant fails the fabs(det) > 1e-12 test; an infinite one fails isfinite. With c =
    // kInf the determinant is 1, but inv.c becomes -inf and the final loop refuses it.
    const Affine2 cases[] = {
        {1e-13, 0, 0, 0, 1, 0},   // determinant 1e-13
        {1, 2, 0, 2, 4, 0},       // rank 1
        {kNaN, 0, 0, 0, 1, 0},
        {kInf, 0, 0, 0, 1, 0},
        {1, 0, kInf, 0, 1, 0},    // finite determinant, infinite translation
        {1, 0, 0, 0, 1, kNaN},
    };
    for (const Affine2& m : cases) {
        // Starting from untouched catches a refusal that still wrote to out.
        Affine2 out = untouched;
        EXPECT_FALSE(m.Invert(out)) << m.a << " " << m.c << " " << m.f;
        EXPECT_EQ(out, untouched);
    }
    Affine2 out;
    // Determinant 1e-6 * 2e-6 = 2e-12, just above the 1e-12 cut.
    EXPECT_TRUE((Affine2{1e-6, 0, 0, 0, 2e-6, 0}.Invert(out)));  // determinant 2e-12: small but usable
}

TEST(PlaneCoords, RoundTripAndDegeneratePlanes)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> val(-3.0, 3.0);
    for (int i = 0; i < 200; ++i) {
        Affine3 m{val(rng), val(rng), val(rng), val(rng), val(rng), val(rng), val(rng), val(rng), val(rng),
                  100 * val(rng), 100 * val(rng), 100 * val(rng)};
        const double cx = m.m00 * m.m00 + m.m10 * m.m10 + m.m20 * m.m20;
        const double cy = m.m01 * m.m01 + m.m11 * m.m11 + m.m21 * m.m21;
        const double cross = m.m00 * m.m01 + m.m10 * m.m11 + m.m20 * m.m21;
        // Skips near-parallel columns (Gram determinant under 0.01), where the 1e-7 tolerance
        // could fail.
        if (cx * cy - cross * cross < 0.01)
            continue;
        const double u0 = 50 * val(rng), v0 = 50 * val(rng);
        const double px = m.m00 * u0 + m.m01 * v0 + m.tx;
        const double py = m.m10 * u0 + m.m11 * v0 + m.ty;
        const double pz = m.m20 * u0 + m.m21 * v0 + m.tz;
        double u = 0, v = 0;
        ASSERT_TRUE(m.PlaneCoords(px, py, pz, u, v));
        EXPECT_NEAR(u, u0, 1e-7);
        EXPECT_NEAR(v, v0, 1e-7);
        // A point off the plane projects to the same place.
        ASSERT_TRUE(m.PlaneCoords(px + 5 * (m.m10 * m.m21 - m.m20 * m.m11), py + 5 * (m.m20 * m.m01 - m.m00 * m.m21),
                                  pz + 5 * (m.m00 * m.m11 - m.m10 * m.m01), u, v));
        // The offset is 5 times the cross product of columns 0 and 1, orthogonal to both, so q0
        // and q1 do not change.
        EXPECT_NEAR(u, u0, 1e-7);
        EXPECT_NEAR(v, v0, 1e-7);
    }

    // Column 1 (2, 4, 0) is twice column 0: A = 5, B = 20, F = 10, determinant 0, refused before u
    // and v are written.
    Affine3 parallel{1, 2, 0, 2, 4, 0, 0, 0, 1, 0, 0, 0};
    double u = 123, v = 456;
    EXPECT_FALSE(parallel.PlaneCoords(1, 1, 0, u, v));
    EXPECT_EQ(u, 123);
    EXPECT_EQ(v, 456);
    // The determinant is 1 here; the NaN coordinate makes u NaN, so the isfinite check returns
    // false.
    EXPECT_FALSE(Affine3{}.PlaneCoords(kNaN, 0, 0, u, v));
}

} // namespace
} // namespace zub

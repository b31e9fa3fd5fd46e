// The shared raster header as the CPU build compiles it.
#include "render/zub_raster.h"

#include "render/kernel_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(ZubRaster, Constants)
{
    EXPECT_EQ(ZUB_TRI, 16);
    EXPECT_EQ(ZUB_TILE, 16);
    EXPECT_EQ(ZUB_EPS, 1.0e-4f);
}

// A record whose weights are l1 = X and l2 = Y: the unit triangle.
TEST(ZubPick, CoversPointsUpToEpsOutside)
{
    float tri[ZUB_TRI] = {};
    tri[0] = 1.0f;   // l1 = X
    tri[4] = 1.0f;   // l2 = Y
    tri[6] = 1.0f;   // u = X + 3
    tri[8] = 3.0f;
    tri[10] = 1.0f;  // v = Y - 2
    tri[11] = -2.0f;
    const int list[] = {0};
    struct Case {
        float X, Y;
        int picked;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 0},
        {-ZUB_EPS, 0.5f, 0},           // l1 exactly -ZUB_EPS: still covered
        {0.5f, -0.5e-4f, 0},           // l2 just below 0
        {0.5f, 0.5f + 0.5e-4f, 0},     // l0 just below 0
        {-2.0e-4f, 0.5f, -1},          // beyond the margin
        {0.5f, -2.0e-4f, -1},
        {0.5f, 0.5f + 2.0e-4f, -1},
    };
    for (const Case& c : cases) {
        float ru = -7.0f, rv = -7.0f;
        EXPECT_EQ(zub_pick(tri, list, 0, 1, c.X, c.Y, &ru, &rv), c.picked) << c.X << " " << c.Y;
        EXPECT_EQ(ru, c.picked < 0 ? -7.0f : c.X + 3.0f);
        EXPECT_EQ(rv, c.picked < 0 ? -7.0f : c.Y - 2.0f);
    }
}

TEST(ZubBilinear, Taps)
{
    struct Case {
        float u, v;
        int x0, y0;
        float w[4];
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {3.0f, 7.0f, 3, 7, {1, 0, 0, 0}},  // a texel centre: only that texel
        {2.25f, 3.5f, 2, 3, {0.375f, 0.125f, 0.375f, 0.125f}},
        {-0.5f, -0.25f, -1, -1, {0.125f, 0.125f, 0.375f, 0.375f}},
        {-1.0e20f, 5.0f, -2, 5, {1, 0, 0, 0}},  // clamped: every tap outside
        {1.0e20f, 5.0f, 1000000000, 5, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        int x0 = 99, y0 = 99;
        float w[4];
        zub_bilinear(c.u, c.v, &x0, &y0, w);
        EXPECT_EQ(x0, c.x0) << c.u;
        EXPECT_EQ(y0, c.y0) << c.v;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(w[k], c.w[k]) << c.u << " " << c.v << " tap " << k;
    }
    // Non-finite positions become integers far outside any image, with no
    // weight above 0 on an infinite axis.
    for (float u : {nan, inf, -inf}) {
        int x0 = 0, y0 = 0;
        float w[4];
        zub_bilinear(u, 1.5f, &x0, &y0, w);
        EXPECT_TRUE(x0 == -2 || x0 == 1000000000) << u;
        EXPECT_EQ(y0, 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_FALSE(w[k] > 0.0f) << u;
    }
}

TEST(KernelTexts, PtxTargetsSm50WithoutFusedMultiplyAdd)
{
    const std::string ptx = zub::kRenderKernelPtx;
    if (ptx.empty())
        GTEST_SKIP() << "built without clang: no PTX";
    EXPECT_NE(ptx.find(".version 4.2"), std::string::npos);
    EXPECT_NE(ptx.find(".target sm_50"), std::string::npos);
    EXPECT_NE(ptx.find(".address_size 64"), std::string::npos);
    EXPECT_NE(ptx.find(".entry zub_render_bgra("), std::string::npos);
    // Nothing the CPU build does not do: no fused multiply-add, no flushing
    // of denormals, no approximate division or reciprocal.
    EXPECT_EQ(ptx.find("fma."), std::string::npos);
    EXPECT_EQ(ptx.find(".ftz"), std::string::npos);
    EXPECT_EQ(ptx.find(".approx"), std::string::npos);
    EXPECT_EQ(ptx.find("div.full"), std::string::npos);
    // Twelve parameters, the last one numbered 11.
    EXPECT_NE(ptx.find("zub_render_bgra_param_11"), std::string::npos);
    EXPECT_EQ(ptx.find("zub_render_bgra_param_12"), std::string::npos);
}

TEST(KernelTexts, OpenCLText)
{
    const std::string cl(zub::kRenderKernelOpenCL, zub::kRenderKernelOpenCLLength);
    EXPECT_EQ(std::strlen(zub::kRenderKernelOpenCL), zub::kRenderKernelOpenCLLength);
    EXPECT_EQ(cl.rfind("#pragma OPENCL FP_CONTRACT OFF\n", 0), 0u);
    EXPECT_NE(cl.find("#define ZUB_RASTER_H"), std::string::npos);
    EXPECT_NE(cl.find("__kernel void zub_render_bgra("), std::string::npos);
}

} // namespace

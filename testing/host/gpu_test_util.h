// The GPU road against an EffectMain: the host library's natively, the
// .aex's under Wine (whose OpenCL.dll forwards to the system's runtime).
#pragma once

#include "host/gpu.h"
#include "testing/host/render_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zub::testing {

// A TestWorld's A, R, G, B floats as B, G, R, A, row by row.
inline std::vector<float> AsBgra(const testhost::TestWorld& world)
{
    std::vector<float> out;
    for (int32_t y = 0; y < world.world.height; ++y)
        for (int32_t x = 0; x < world.world.width; ++x) {
            float argb[4];
            std::memcpy(argb, world.Row(y) + x * 16, sizeof argb);
            out.insert(out.end(), {argb[3], argb[2], argb[1], argb[0]});
        }
    return out;
}

// Bit for bit, NaN included.
inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// A rigged frame through GPU_DEVICE_SETUP, SMART_PRE_RENDER with a GPU
// offered, SMART_RENDER_GPU on the host's OpenCL device, and the same frame
// through SMART_RENDER at 32 bits: the two agree bit for bit. Nothing stays
// allocated on the device.
inline void ExpectOpenCLFrameMatchesCpu(PF_EffectMainPtr effectMain, const Rig& rig,
                                        const std::function<void(testhost::Host&)>& scene = {})
{
    std::vector<float> cpu;
    {
        PreRenderEffect e(effectMain);
        e.SetRig(rig);
        e.host.input.bounds = {0, 0, 200, 150};
        if (scene)
            scene(e.host);
        e.host.layerPixels = std::make_shared<testhost::TestWorld>(e.host.input.bounds.right - e.host.input.bounds.left,
                                                                   e.host.input.bounds.bottom - e.host.input.bounds.top,
                                                                   32);
        Pattern(*e.host.layerPixels);
        ASSERT_EQ(e.Pre({0, 0, 400, 300}), PF_Err_NONE);
        ASSERT_EQ(e.Record()->mode, kFrameRigged);
        ASSERT_EQ(e.host.RenderFrame(effectMain, 32), PF_Err_NONE);
        cpu = AsBgra(*e.host.outputWorld);
    }
    PreRenderEffect e(effectMain);
    std::string why;
    if (!e.host.UseOpenCL(&why))
        GTEST_SKIP() << why;
    e.SetRig(rig);
    e.host.input.bounds = {0, 0, 200, 150};
    if (scene)
        scene(e.host);
    ASSERT_EQ(e.host.SetUpGpuDevice(effectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
    ASSERT_NE(e.host.gpuData, nullptr) << "no OpenCL kernel: see the log";
    EXPECT_EQ(e.host.out_data.out_flags2, PF_OutFlag2_SUPPORTS_GPU_RENDER_F32);
    e.host.preRenderInput.what_gpu = PF_GPU_Framework_OPENCL;
    e.host.preRenderInput.gpu_data = e.host.gpuData;
    ASSERT_EQ(e.Pre({0, 0, 400, 300}), PF_Err_NONE);
    EXPECT_NE(e.host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0);
    const PreRenderData& r = *e.Record();
    // The input as the host holds it on the device: B, G, R, A floats.
    testhost::TestWorld layer(e.host.input.bounds.right - e.host.input.bounds.left,
                              e.host.input.bounds.bottom - e.host.input.bounds.top, 32);
    Pattern(layer);
    testhost::TestWorld input(r.inputRect.right - r.inputRect.left, r.inputRect.bottom - r.inputRect.top, 32);
    for (int32_t y = 0; y < input.world.height; ++y)
        std::memcpy(input.Row(y), layer.Row(y + r.inputRect.top - e.host.input.bounds.top) +
                                      (r.inputRect.left - e.host.input.bounds.left) * 16,
                    size_t(input.world.width) * 16);
    e.host.gpuInput = e.host.NewGpuWorld(input.world.width, input.world.height, AsBgra(input), input.world.width + 3);
    e.host.gpuOutput = e.host.NewGpuWorld(r.resultRect.right - r.resultRect.left, r.resultRect.bottom - r.resultRect.top,
                                          {}, r.resultRect.right - r.resultRect.left + 5);
    ASSERT_NE(e.host.gpuOutput, nullptr);
    ASSERT_EQ(e.host.RenderGpu(effectMain), PF_Err_NONE);
    EXPECT_TRUE(SameBits(e.host.ReadGpuWorld(e.host.gpuOutput), cpu)) << "the GPU frame differs from the CPU's";
    EXPECT_EQ(e.host.LiveDeviceBuffers(), 0);
    ASSERT_EQ(e.host.SetDownGpuDevice(effectMain), PF_Err_NONE);
    EXPECT_EQ(e.host.Unreleased(), "");
}

}  // namespace zub::testing

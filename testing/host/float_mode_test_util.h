// Frames through an EffectMain that the host calls in the floating-point
// modes a host may keep on for its own work: the host library's natively
// and under Wine, the .aex's under Wine.
#pragma once

#include "testing/host/gpu_test_util.h"

#include "base/float_mode.h"
#include "common/hash.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zub::testing {

// One frame of scene `scene`: the sample rig, its chains swinging on a layer
// that moves through the composition (each scene a little differently, so
// that no scene finds another's simulation in the process's cache), at
// `time` in 30ths of a second, every command called in `mode`: on the CPU
// at `depth`, or through the host's OpenCL device (32 bits). Its pixels as
// bytes: the CPU's A, R, G, B, the GPU's B, G, R, A floats. Empty, with the
// reason in `why`, when there is no OpenCL.
inline std::vector<uint8_t> SwingingFrame(PF_EffectMainPtr effectMain, int scene, A_long time, int32_t depth,
                                          bool openCL, const FloatMode& mode, std::string* why = nullptr)
{
    PreRenderEffect e(effectMain);
    if (openCL && !e.host.UseOpenCL(why))
        return {};
    e.host.callMode = mode;
    e.SetRig(SampleRig());
    e.host.input.bounds = {0, 0, 200, 150};
    e.host.layer.Flags(AEGP_LayerFlag_COLLAPSE).Moving([scene](double t) {
        A_Matrix4 m = testhost::Translation(30 + (120 + 10 * scene) * t - 30 * t * t, 20 + 25 * t, 0);
        m.mat[0][0] = m.mat[1][1] = 4;
        return m;
    });
    e.host.in_data.current_time = time;
    e.host.layerPixels = std::make_shared<testhost::TestWorld>(200, 150, openCL ? 32 : depth);
    Pattern(*e.host.layerPixels);
    if (openCL) {
        EXPECT_EQ(e.host.SetUpGpuDevice(effectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
        EXPECT_NE(e.host.gpuData, nullptr) << "no OpenCL kernel: see the log";
        e.host.preRenderInput.what_gpu = PF_GPU_Framework_OPENCL;
        e.host.preRenderInput.gpu_data = e.host.gpuData;
    }
    EXPECT_EQ(e.Pre({0, 0, 400, 300}), PF_Err_NONE);
    EXPECT_EQ(e.Record() ? e.Record()->mode : -1, kFrameRigged);
    std::vector<uint8_t> bytes;
    if (openCL) {
        EXPECT_EQ(e.host.RenderGpuFrame(effectMain), PF_Err_NONE);
        const std::vector<float> pixels =
            e.host.gpuOutput ? e.host.ReadGpuWorld(e.host.gpuOutput) : std::vector<float>{};
        bytes.resize(pixels.size() * sizeof(float));
        if (!pixels.empty())
            std::memcpy(bytes.data(), pixels.data(), bytes.size());
        e.host.FreeGpuWorlds();
        EXPECT_EQ(e.host.SetDownGpuDevice(effectMain), PF_Err_NONE);
    } else {
        EXPECT_EQ(e.host.RenderFrame(effectMain, depth), PF_Err_NONE);
        if (e.host.outputWorld)
            bytes = e.host.outputWorld->Pixels();
    }
    EXPECT_EQ(e.host.Unreleased(), "") << "every call hands the host's mode back";
    return bytes;
}

// Scene `scene` in `mode`: one hash over its frames at four times, 8 and 32
// bits, on the CPU; at two of the times its OpenCL frame must be the CPU's
// 32-bit frame, bit for bit.
inline uint64_t SwingingSceneHash(PF_EffectMainPtr effectMain, int scene, const FloatMode& mode, bool openCL)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const A_long time : {5, 20, 45, 90})
        for (const int32_t depth : {8, 32}) {
            SCOPED_TRACE(::testing::Message() << "frame " << time << ", " << depth << " bits");
            const std::vector<uint8_t> cpu = SwingingFrame(effectMain, scene, time, depth, false, mode);
            EXPECT_GT(cpu.size(), 1000u);
            h = Fnv1a64(cpu.data(), cpu.size(), h);
            if (!openCL || depth != 32 || (time != 20 && time != 90))
                continue;
            std::string why;
            const std::vector<uint8_t> gpu = SwingingFrame(effectMain, scene, time, 32, true, mode, &why);
            if (gpu.empty() && !why.empty())
                continue;  // no OpenCL here: the GPU tests say so
            std::vector<uint8_t> bgra(cpu.size());
            for (size_t p = 0; p + 16 <= cpu.size(); p += 16)
                for (int c = 0; c < 4; ++c)
                    std::memcpy(&bgra[p + 4 * c], &cpu[p + 4 * (3 - c)], 4);
            EXPECT_TRUE(gpu == bgra) << "OpenCL, frame " << time;
        }
    return h;
}

// Each scene's frames in the default mode: one value for every build and
// processor, which each call mode must give.
inline constexpr uint64_t kSwingingSceneHashes[] = {0xaaa94846c504eca0ull, 0x032fd1d6ab07ed31ull, 0x28348ec767f3c5c7ull,
                                                     0x46e1beee24891bafull};

// Scene k in testhost::CallModes()[k] (each with a cache of its own), on the CPU and
// through OpenCL: the default mode's bits, and every call hands the host's
// mode back. `inTheDefaultModeToo`: each scene again in the default mode,
// for a caller that has turned the simulation cache off, so that the values
// held are seen to be the default mode's.
inline void ExpectTheDefaultModesFramesInEveryCallMode(PF_EffectMainPtr effectMain, bool inTheDefaultModeToo)
{
    const std::vector<testhost::CallMode> modes = testhost::CallModes();
    for (size_t k = 0; k < modes.size(); ++k) {
        SCOPED_TRACE(modes[k].name);
        const uint64_t h = SwingingSceneHash(effectMain, int(k), modes[k].mode, true);
        char text[32];
        std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
        EXPECT_EQ(h, kSwingingSceneHashes[k]) << text;
        if (inTheDefaultModeToo) {
            EXPECT_EQ(SwingingSceneHash(effectMain, int(k), DefaultFloatModeValue(), false), kSwingingSceneHashes[k]);
        }
    }
}

}  // namespace zub::testing

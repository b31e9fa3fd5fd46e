/*
 * Checks the GPU mesh back end against the CPU renderer, and the SMART_RENDER_GPU and
 * GPU_DEVICE_SETUP commands, on a test host. The OpenCLTest fixture builds a GpuContext on the
 * host's OpenCL device and takes the GPU device suite and an allocator for it. After each test it
 * destroys the context and requires that no device buffer is still alive. Each comparison renders
 * one RasterSetup on the device into a host GPU world, renders it again on the CPU with one
 * thread, and requires identical bits. GpuFrame drives the effect commands, and a test that
 * latches a GPU failure clears the latch before it ends.
 */
#include "host/gpu.h"
#include "testing/host/gpu_test_util.h"

#include "host/entry.h"
#include "host/process_state.h"

#include "render/parallel_for.h"
#include "render/render_cpu.h"

#include "testhost/host_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The OpenCL runtime and its compiler keep allocations for the life of the
// process; they are theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads this string as one suppression per line, and each "leak:" pattern hides
    // leaks whose stack passes through a library of that name.
    return "leak:libpocl\nleak:libLLVM\nleak:libOpenCL\nleak:libhwloc\n";
}
#endif

namespace zub {
namespace {

using testhost::Host;
using testhost::HostTest;

// ---- the back end on the host's OpenCL device ----

class OpenCLTest : public HostTest {
protected:
    // GTEST_SKIP here skips the test body when the host reports OpenCL unusable, and its reason
    // goes into the output; CreateGpuContext needs the device, context and queue that UseOpenCL
    // set up, so the order matters.
    void SetUp() override
    {
        std::string why;
        if (!host.UseOpenCL(&why))
            GTEST_SKIP() << why;
        std::string error;
        context = CreateGpuContext(kGpuOpenCL, host.gpuDevice.contextPV, host.gpuDevice.devicePV,
                                   host.gpuDevice.command_queuePV, &error);
        ASSERT_NE(context, nullptr) << error;
        suite = host.Suite<PF_GPUDeviceSuite1>(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
        // The allocator goes through the host's GPU device suite, so every device buffer the back
        // end takes is counted by host.LiveDeviceBuffers.
        allocator = HostDeviceAllocator(&host.in_data, suite, 0);
    }
    // TearDown also runs after a skipped or failed SetUp, when context is still null;
    // DestroyGpuContext(nullptr) is accepted, as the build-log test shows at its end.
    void TearDown() override
    {
        DestroyGpuContext(context);
        // A nonzero count means some render left a device buffer allocated through the allocator.
        EXPECT_EQ(host.LiveDeviceBuffers(), 0);
        HostTest::TearDown();
    }

    // The setup rendered on the device and on the CPU, bit for bit alike.
    void ExpectSameAsCpu(const RasterSetup& setup, const std::vector<float>& src, int32_t srcW, int32_t srcH,
                         int32_t outW, int32_t outH, bool withInput, const char* what)
    {
        // Row lengths of srcW + 2 and outW + 1 are longer than the widths, so both renderers must
        // step rows by the given length rather than by the width.
        PF_EffectWorld* in = withInput ? host.NewGpuWorld(srcW, srcH, src, srcW + 2) : nullptr;
        PF_EffectWorld* out = host.NewGpuWorld(outW, outH, {}, outW + 1);
        void* inMemory = nullptr;
        void* outMemory = nullptr;
        // Without input, inMemory stays null and the device renders with no source.
        if (in)
            suite->GetGPUWorldData(host.in_data.effect_ref, in, &inMemory);
        suite->GetGPUWorldData(host.in_data.effect_ref, out, &outMemory);
        ASSERT_EQ(RenderMeshGPU(context, nullptr, setup, inMemory, srcW + 2, srcW, srcH, outMemory, outW + 1, outW,
                                outH, allocator),
                  kGpuRendered)
            << what;
        // Packed four floats per pixel, zeroed, e.g. 60 x 40 gives 9600 floats; the device output
        // is read back before the two are compared.
        std::vector<float> cpu(size_t(outW) * size_t(outH) * 4, 0.0f);
        // Without input the CPU gets null data and a 0 x 0 source, matching the null device input;
        // ThreadParallelFor(1) renders on one thread.
        RenderMeshBGRA(setup, withInput ? src.data() : nullptr, srcW, withInput ? srcW : 0, withInput ? srcH : 0,
                       cpu.data(), outW, ThreadParallelFor(1));
        // The device result must equal the CPU result in every bit, not within a tolerance.
        EXPECT_TRUE(testing::SameBits(host.ReadGpuWorld(out), cpu)) << what;
    }

    // Null until SetUp builds it; TearDown destroys it.
    GpuContext* context = nullptr;
    PF_GPUDeviceSuite1* suite = nullptr;
    // Shared by every render in a test, including the eight concurrent threads below.
    DeviceAllocator allocator;
};

// w * h pixels of four floats each, every channel a short periodic pattern, e.g. x = 3, y = 4
// gives 3/7, 4/5, 1/11 and 0.625; the last value is 0.25, 0.625 or 1 as (x + y) % 3 is 0, 1 or 2.
std::vector<float> Source(int32_t w, int32_t h)
{
    std::vector<float> s;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.insert(s.end(), {float(x % 7) / 7.0f, float(y % 5) / 5.0f, float((x * y) % 11) / 11.0f,
                               0.25f + 0.75f * float((x + y) % 3) / 2.0f});
    return s;
}

// A wavy grid of quads, posed with a turn, over a w x h output.
RasterSetup WavySetup(int32_t w, int32_t h, bool fold)
{
    // A 9 x 9 vertex grid, inset 4 pixels from each edge, e.g. w = 70 puts x at 4, 11.75, ... 66.
    std::vector<float> rest;
    std::vector<double> posed;
    std::vector<int32_t> triangles;
    const int n = 8;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = 4 + i * (w - 8) / double(n), y = 4 + j * (h - 8) / double(n);
            rest.insert(rest.end(), {float(x), float(y)});
            // The posed position moves x by up to 3 and y by up to 2 pixels, so every quad is bent
            // a little differently.
            posed.insert(posed.end(), {x + 3 * std::sin(y / 9.0), y + 2 * std::cos(x / 7.0)});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // a is a quad's top left, b its right neighbour, c the vertex below a and d below b;
            // both triangles share the a-d diagonal, giving 128 triangles.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    if (fold) {
        // Two more copies of one triangle, moved alike: overlapping, equal
        // priorities, the lowest index wins.
        const int base = int(rest.size() / 2);
        for (int copy = 0; copy < 2; ++copy) {
            for (int k = 0; k < 3; ++k) {
                // k walks the first triangle's three vertices (0, 1 and 10).
                const int v = triangles[size_t(k)];
                rest.insert(rest.end(), {rest[size_t(2 * v)], rest[size_t(2 * v + 1)]});
                // Both copies move by the same (10, 6), so they cover exactly the same pixels and
                // overlap the grid too.
                posed.insert(posed.end(), {posed[size_t(2 * v)] + 10, posed[size_t(2 * v + 1)] + 6});
            }
            triangles.insert(triangles.end(), {base + 3 * copy, base + 3 * copy + 1, base + 3 * copy + 2});
        }
    }
    RasterSetup setup;
    // The output rectangle is the whole w x h frame; the build's success is checked here so a
    // failed setup is reported at its source.
    EXPECT_TRUE(BuildRasterSetupFromMesh({rest, triangles, posed}, Affine2{}, 0, 0, {0, 0, w, h}, kMovingPartsInFront,
                                         setup));
    return setup;
}

// Five cases through the same device-against-CPU comparison, each labelled in the failure output.
TEST_F(OpenCLTest, RendersAsTheCpuBitForBit)
{
    const std::vector<float> src = Source(70, 50);
    ExpectSameAsCpu(WavySetup(70, 50, false), src, 70, 50, 70, 50, true, "a wavy mesh");
    ExpectSameAsCpu(WavySetup(70, 50, true), src, 70, 50, 70, 50, true, "overlapping triangles with ties");
    ExpectSameAsCpu(WavySetup(70, 50, false), src, 70, 50, 70, 50, false, "no input");
    // The setup covers only 37 x 21 inside a 60 x 40 output, so the pixels outside it must also
    // agree.
    ExpectSameAsCpu(WavySetup(37, 21, false), src, 70, 50, 60, 40, true, "an output larger than the setup");
    RasterSetup empty;
    // An empty mesh still yields a setup for 33 x 17; its result is not checked, only that both
    // renderers agree on it.
    BuildRasterSetupFromMesh({}, Affine2{}, 0, 0, {0, 0, 33, 17}, kMovingPartsInFront, empty);
    ExpectSameAsCpu(empty, src, 70, 50, 33, 17, true, "no triangles");
}

// Eight threads render at once through one context and one allocator, three times each, every
// thread into its own output.
TEST_F(OpenCLTest, EightThreadsShareOneContext)
{
    const std::vector<float> src = Source(64, 48);
    const RasterSetup setup = WavySetup(64, 48, true);
    // One CPU reference serves all eight outputs, since every thread renders the same setup from
    // the same input.
    std::vector<float> cpu(64 * 48 * 4, 0.0f);
    RenderMeshBGRA(setup, src.data(), 64, 64, 48, cpu.data(), 64, ThreadParallelFor(1));
    PF_EffectWorld* in = host.NewGpuWorld(64, 48, src);
    void* inMemory = nullptr;
    suite->GetGPUWorldData(host.in_data.effect_ref, in, &inMemory);
    std::vector<PF_EffectWorld*> outs;
    std::vector<void*> outMemory(8);
    // Each output world gets its own device memory, so no two threads write the same pixels.
    for (int t = 0; t < 8; ++t) {
        outs.push_back(host.NewGpuWorld(64, 48));
        suite->GetGPUWorldData(host.in_data.effect_ref, outs.back(), &outMemory[size_t(t)]);
    }
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // std::max keeps the largest of the three return codes, so the check below passes only
            // if that largest code is kGpuRendered.
            for (int repeat = 0; repeat < 3; ++repeat)
                results[size_t(t)] = std::max(results[size_t(t)], RenderMeshGPU(context, nullptr, setup, inMemory, 64,
                                                                                 64, 48, outMemory[size_t(t)], 64, 64,
                                                                                 48, allocator));
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(results[size_t(t)], kGpuRendered);
        EXPECT_TRUE(testing::SameBits(host.ReadGpuWorld(outs[size_t(t)]), cpu)) << t;
    }
}

// A failed device allocation must return kGpuOutOfMemory and leave no earlier buffer alive.
TEST_F(OpenCLTest, AFailedAllocationGivesBackTheEarlierBuffers)
{
    const RasterSetup setup = WavySetup(40, 30, false);
    PF_EffectWorld* out = host.NewGpuWorld(40, 30);
    void* outMemory = nullptr;
    suite->GetGPUWorldData(host.in_data.effect_ref, out, &outMemory);
    // FailCall makes the k-th next call of AllocateDeviceMemory fail, so the failure hits the
    // first, second and third allocation in turn.
    for (int k = 1; k <= 3; ++k) {
        host.FailCall("AllocateDeviceMemory", k, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(RenderMeshGPU(context, nullptr, setup, nullptr, 0, 0, 0, outMemory, 40, 40, 30, allocator),
                  kGpuOutOfMemory)
            << k;
        EXPECT_EQ(host.LiveDeviceBuffers(), 0) << k;
    }
    // Nothing to draw needs no buffer; no output is a failure.
    EXPECT_EQ(RenderMeshGPU(context, nullptr, setup, nullptr, 0, 0, 0, outMemory, 40, 0, 30, allocator), kGpuRendered);
    // A null output pointer fails.
    EXPECT_EQ(RenderMeshGPU(context, nullptr, setup, nullptr, 0, 0, 0, nullptr, 40, 40, 30, allocator), kGpuFailed);
    // A null context fails.
    EXPECT_EQ(RenderMeshGPU(nullptr, nullptr, setup, nullptr, 0, 0, 0, outMemory, 40, 40, 30, allocator), kGpuFailed);
}

TEST_F(OpenCLTest, ABrokenTextGivesTheBuildLog)
{
    // A short log whole, a long one cut to 2047 bytes.
    const std::string prefix = "OpenCL build failed: ";
    // One broken line gives a short build log; 400 give a log longer than the limit.
    for (const int lines : {1, 400}) {
        // The kernel takes the name the back end creates, so only the compile errors make the
        // build fail.
        std::string text = "__kernel void zub_render_bgra(__global float* p) {\n";
        for (int i = 0; i < lines; ++i)
            text += "  undeclared_" + std::to_string(i) + " = p[0] +;\n";
        text += "}\n";
        std::string error;
        EXPECT_EQ(CreateOpenCLContext(host.gpuDevice.contextPV, host.gpuDevice.devicePV,
                                      host.gpuDevice.command_queuePV, text.data(), text.size(), &error),
                  nullptr);
        // rfind(prefix, 0) == 0 holds only when error begins with prefix.
        ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
        // The first compile error must survive, including when the log is cut.
        EXPECT_THAT(error, ::testing::HasSubstr("undeclared_0"));
        if (lines == 1)
            EXPECT_LT(error.size(), prefix.size() + 2047);
        else
            EXPECT_EQ(error.size(), prefix.size() + 2047);
    }
    // Each later call sets error to exactly one message, so the equality checks show it is
    // replaced, not added to.
    std::string error;

    // This source compiles, but the kernel the back end asks for is not in it.
    const char* noKernel = "__kernel void something_else(__global float* p) { p[0] = 1.0f; }";
    EXPECT_EQ(CreateOpenCLContext(host.gpuDevice.contextPV, host.gpuDevice.devicePV, host.gpuDevice.command_queuePV,
                                  noKernel, std::strlen(noKernel), &error),
              nullptr);
    EXPECT_EQ(error, "OpenCL kernel not created");
    EXPECT_EQ(CreateGpuContext(kGpuOpenCL, host.gpuDevice.contextPV, nullptr, host.gpuDevice.command_queuePV, &error),
              nullptr);
    EXPECT_EQ(error, "no OpenCL device or queue");
    EXPECT_EQ(CreateGpuContext(kGpuOpenCL, nullptr, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "no GPU context");
    // A framework number the back end does not support fails before any device is used.
    EXPECT_EQ(CreateGpuContext(7, host.gpuDevice.contextPV, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "unsupported GPU framework");
    // Destroying a null context is accepted.
    DestroyGpuContext(nullptr);
}

// ---- the commands ----

TEST(SmartRenderGpu, FramesMatchTheCpu)
{
    // The first rig renders with the host's default layer; the second is checked on a moving
    // layer.
    testing::ExpectOpenCLFrameMatchesCpu(&EffectMain, testing::SquareRig());
    // A moving layer in composition space, its chains swinging.
    testing::ExpectOpenCLFrameMatchesCpu(&EffectMain, testing::SampleRig(), [](Host& host) {
        // A collapsed layer whose translation changes with time, so the frame depends on the
        // layer's transform.
        host.layer.Flags(AEGP_LayerFlag_COLLAPSE).Moving([](double t) {
            A_Matrix4 m = testhost::Translation(30 + 90 * t * t, 20, 0);
            // Sets the first two diagonal entries to 4, scaling the layer four times in x and y.
            m.mat[0][0] = m.mat[1][1] = 4;
            return m;
        });
        host.in_data.current_time = 20;
    });
}

// A rigged frame set up for SMART_RENDER_GPU on the host's OpenCL device.
struct GpuFrame : testing::PreRenderEffect {
    // When OpenCL is unusable, why holds the reason and nothing else is set up; each test reads
    // why to decide whether to skip.
    GpuFrame() : PreRenderEffect(&EffectMain)
    {
        if (!host.UseOpenCL(&why))
            return;
        SetRig(testing::SquareRig());
        // Sets up the GPU device through the effect's own command, so host.gpuData holds what the
        // effect made.
        EXPECT_EQ(host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
        // The pre-render pass leaves the frame record that a GPU render needs.
        EXPECT_EQ(Pre({0, 0, 160, 120}), PF_Err_NONE);
        host.gpuOutput = host.NewGpuWorld(101, 101);
    }
    // Sets the device down on every path, including when the constructor stopped early.
    ~GpuFrame() { host.SetDownGpuDevice(&EffectMain); }
    PF_Err Render() { return host.RenderGpu(&EffectMain); }
    std::string why;
};

// Each refusal returns PF_Err_INTERNAL_STRUCT_DAMAGED without latching a GPU failure.
TEST(SmartRenderGpu, Refusals)
{
    {
        GpuFrame e;
        // Only this first block checks why: GTEST_SKIP returns from the whole test, so later
        // blocks never run without OpenCL.
        if (!e.why.empty())
            GTEST_SKIP() << e.why;
        ASSERT_NE(e.host.gpuData, nullptr);
        EXPECT_EQ(e.Render(), PF_Err_NONE);

        e.host.preRenderOutput.pre_render_data = nullptr;
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED) << "no pre-render data";
    }
    {
        GpuFrame e;
        // gpuData is put back afterwards so the next refusals fail for their own reason alone.
        void* data = e.host.gpuData;
        e.host.gpuData = nullptr;
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED) << "no GPU data";
        e.host.gpuData = data;
        // Here and below FailCall makes only the next call of that name fail with error 1.
        e.host.FailCall("GetDeviceInfo", 1, 1);
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED) << "no device information";
        e.host.FailCall("GetGPUWorldData", 1, 1);
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED) << "no output pixels";
        // The suite is copied before removal and added back, so the destructor can still set the
        // device down.
        PF_GPUDeviceSuite1 saved = *e.host.Suite<PF_GPUDeviceSuite1>(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
        e.host.RemoveSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED) << "no suite";
        e.host.AddSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, saved);
        // At this point only the GPU data is still held, and the destructor sets it down.
        EXPECT_EQ(e.host.Unreleased(), "GPU data not set down; ");
    }
    {
        GpuFrame e;  // a pass-through record is never rendered on the GPU
        // With empty rig data the pre-render records a pass-through frame, which the GPU render
        // refuses.
        e.host.SetArbitrary(kParamRigData, {});
        ASSERT_EQ(e.Pre({0, 0, 160, 120}), PF_Err_NONE);
        EXPECT_EQ(e.Record()->mode, kFramePassThrough);
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    // No refusal above latched the process-wide GPU failure.
    EXPECT_FALSE(GpuHasFailed());
}

TEST(SmartRenderGpu, OutOfDeviceMemoryKeepsTheGpuAndAFailureLatches)
{
    {
        GpuFrame e;
        if (!e.why.empty())
            GTEST_SKIP() << e.why;
        // The second allocation fails: running out of device memory is returned to the host but
        // does not latch a failure.
        e.host.FailCall("AllocateDeviceMemory", 2, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(e.Render(), PF_Err_OUT_OF_MEMORY);
        EXPECT_FALSE(GpuHasFailed());
        EXPECT_EQ(e.host.LiveDeviceBuffers(), 0);
        EXPECT_EQ(e.host.Unreleased(), "GPU data not set down; ") << "the input was checked in";
    }
    {
        GpuFrame e;
        // A context whose kernel the back end cannot run.
        GpuContext broken;
        broken.kind = 99;
        GpuDeviceData data{&broken};
        void* real = e.host.gpuData;
        e.host.gpuData = &data;
        // This render fails and latches the failure for the whole process.
        EXPECT_EQ(e.Render(), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_TRUE(GpuHasFailed());
        // The real data goes back so the device can be set down.
        e.host.gpuData = real;
        // From now on no frame is offered the GPU and no device is set up.
        e.host.preRenderInput.what_gpu = PF_GPU_Framework_OPENCL;
        e.host.preRenderInput.gpu_data = real;
        ASSERT_EQ(e.Pre({0, 0, 160, 120}), PF_Err_NONE);
        // With the latch set, the pre-render no longer offers a GPU render even when the host
        // offers OpenCL.
        EXPECT_EQ(e.host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0);
        e.host.SetDownGpuDevice(&EffectMain);
        // Setup succeeds but makes no GPU data once the latch is set.
        EXPECT_EQ(e.host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
        EXPECT_EQ(e.host.gpuData, nullptr);
        EXPECT_THAT(e.temp.LogMessages(),
                    ::testing::Contains("GPU device 0 (framework 2): not used, the CPU renders"));
        // The failed command is logged with its error code.
        EXPECT_THAT(e.temp.LogMessages(), ::testing::Contains("SMART_RENDER_GPU returned error 512"));
    }
    // The latch is process-wide state, so it is cleared here to keep later tests unaffected.
    ForgetGpuFailures();
}

TEST(GpuDeviceSetup, DataOnlyForADeviceWithItsKernel)
{
    // The device is set up four times in a row, each attempt failing in a different way until the
    // last.
    testing::PreRenderEffect e(&EffectMain);
    std::string why;
    if (!e.host.UseOpenCL(&why))
        GTEST_SKIP() << why;
    // Another framework: not used.
    EXPECT_EQ(e.host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_NONE), PF_Err_NONE);
    EXPECT_EQ(e.host.gpuData, nullptr);
    EXPECT_EQ(e.host.out_data.out_flags2, 0);
    // A context that cannot be made: no data.
    void* context = e.host.gpuDevice.contextPV;
    e.host.gpuDevice.contextPV = nullptr;
    // A null host context gives no GPU data, yet the command still returns PF_Err_NONE.
    EXPECT_EQ(e.host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
    EXPECT_EQ(e.host.gpuData, nullptr);
    e.host.gpuDevice.contextPV = context;
    // Device information missing: nothing, no line.
    e.host.FailCall("GetDeviceInfo", 1, 1);
    EXPECT_EQ(e.host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
    EXPECT_EQ(e.host.gpuData, nullptr);
    // Success: the data, and exactly the float GPU flag.
    EXPECT_EQ(e.host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_OPENCL), PF_Err_NONE);
    EXPECT_NE(e.host.gpuData, nullptr);
    // A successful setup sets exactly the 32-bit float GPU render flag in out_flags2 and no other
    // flag.
    EXPECT_EQ(e.host.out_data.out_flags2, PF_OutFlag2_SUPPORTS_GPU_RENDER_F32);
    EXPECT_EQ(e.host.SetDownGpuDevice(&EffectMain), PF_Err_NONE);
    EXPECT_THAT(e.temp.LogMessages(),
                ::testing::IsSupersetOf({"GPU device 0 (framework 0): not used, the CPU renders",
                                         "GPU device 0 (OpenCL): no GPU context", "GPU device 0 (OpenCL): ready",
                                         "GPU_DEVICE_SETUP done"}));
    // After the set-down the host holds nothing for the effect.
    EXPECT_EQ(e.host.Unreleased(), "");
}

}  // namespace
}  // namespace zub

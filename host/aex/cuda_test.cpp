// The CUDA road of the GPU back end through the stand-in driver
// (testhost/nvcuda), under Wine. The driver is bound once per process, so
// each binding outcome runs in a process of its own (ctest runs this
// program once per test suite):
//   CudaNotLoaded  no nvcuda.dll in the process; the copy beside this
//                  program is not looked at
//   CudaPartial    a stand-in that lacks cuStreamSynchronize
//   CudaBound      the whole stand-in
#include "host/entry.h"
#include "host/gpu.h"
#include "testing/host/gpu_test_util.h"

#include "render/parallel_for.h"
#include "render/render_cpu.h"

#include "testhost/host_test_util.h"
#include "testhost/nvcuda/nvcuda_standin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zub {
namespace {

namespace fs = std::filesystem;

// Two folders up from the program: where the cuda_test, cuda_partial and cuda_standin folders each
// hold their own nvcuda.dll.
fs::path BuildFolder()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path().parent_path();
}

// The stand-in's test exports.
template <class F>
F Stub(const char* name)
{
    // The module must already be in the process, since GetModuleHandleA only finds loaded modules;
    // the cast through a plain function pointer turns the export into F.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("nvcuda.dll"), name)));
}

// Only passed through to CreateGpuContext and the device record; nothing here reads it.
void* const kContext = reinterpret_cast<void*>(uintptr_t(0xC0DA0001));

TEST(CudaNotLoaded, TheDriverIsNotFound)
{
    // Precondition of this suite's process: nvcuda.dll is not loaded, although a copy sits in the
    // cuda_test folder.
    ASSERT_EQ(GetModuleHandleA("nvcuda.dll"), nullptr);
    ASSERT_TRUE(fs::exists(fs::path(BuildFolder() / "cuda_test" / "nvcuda.dll"))) << "the copy beside the program";
    EXPECT_FALSE(BindCudaDriver());
    std::string error;
    EXPECT_EQ(CreateGpuContext(kGpuCuda, kContext, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "CUDA driver not found");
    // A failed bind leaves no nvcuda.dll loaded.
    EXPECT_EQ(GetModuleHandleA("nvcuda.dll"), nullptr);

    // The device command logs it and hands over nothing.
    testing::PreRenderEffect e(&EffectMain);
    e.host.gpuDevice.device_framework = PF_GPU_Framework_CUDA;
    e.host.gpuDevice.contextPV = kContext;
    PF_GPUDeviceSuite1 suite{};
    // A lambda with no captures converts to the suite's function pointer; it answers from the
    // current host's device record.
    suite.GetDeviceInfo = [](PF_ProgPtr, A_u_long, PF_GPUDeviceInfo* info) -> PF_Err {
        *info = testhost::Host::Current()->gpuDevice;
        return PF_Err_NONE;
    };
    e.host.AddSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, suite);
    EXPECT_EQ(e.host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_CUDA), PF_Err_NONE);
    // Without a driver the device setup still succeeds, but hands the host no GPU data and only
    // logs why.
    EXPECT_EQ(e.host.gpuData, nullptr);
    EXPECT_THAT(e.temp.LogMessages(), ::testing::Contains("GPU device 0 (CUDA): CUDA driver not found"));
}

TEST(CudaPartial, AStandInWithoutAnEntryIsNotBound)
{
    // Loading the partial copy first makes it the process's nvcuda.dll, so binding finds it and
    // gives up over the missing entry.
    ASSERT_NE(LoadLibraryW((BuildFolder() / "cuda_partial" / "nvcuda.dll").wstring().c_str()), nullptr);
    EXPECT_FALSE(BindCudaDriver());
    std::string error;
    EXPECT_EQ(CreateGpuContext(kGpuCuda, kContext, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "CUDA driver not found");
}

class CudaBound : public testhost::HostTest {
protected:
    static void SetUpTestSuite()
    {
        // Loaded once for the suite; SetUp asserts it is present before each test.
        LoadLibraryW((BuildFolder() / "cuda_standin" / "nvcuda.dll").wstring().c_str());
    }
    void SetUp() override
    {
        ASSERT_NE(GetModuleHandleA("nvcuda.dll"), nullptr);
        // Resets the driver's test state before binding, so the checks in each test see only that
        // test's calls.
        Stub<ZubStubResetFn>("zubStubReset")();
        ASSERT_TRUE(BindCudaDriver());
        std::string why;
        ASSERT_TRUE(host.UseCudaStandIn(&why)) << why;
        suite = host.Suite<PF_GPUDeviceSuite1>(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
        // Device buffers come from the host's device suite for device 0, which is what
        // LiveDeviceBuffers counts.
        allocator = HostDeviceAllocator(&host.in_data, suite, 0);
    }
    void TearDown() override
    {
        // Every test must leave the push depth, the out-of-bounds count and the live device
        // buffers at zero.
        EXPECT_EQ(Depth(), 0) << "every push popped";
        EXPECT_EQ(Stub<ZubStubCountFn>("zubStubBadAccesses")(), 0) << "every copy and launch in bounds";
        EXPECT_EQ(host.LiveDeviceBuffers(), 0);
        HostTest::TearDown();
    }
    static int Depth() { return Stub<ZubStubCountFn>("zubStubDepth")(); }
    static int LiveModules() { return Stub<ZubStubCountFn>("zubStubLiveModules")(); }
    // Makes the k-th call of entry, counted from 1, return result.
    static void Fail(const char* entry, int k, zcu_result result)
    {
        Stub<ZubStubFailFn>("zubStubFailCall")(entry, k, result);
    }
    static std::string CallLog() { return Stub<ZubStubCallLogFn>("zubStubCallLog")(); }
    GpuContext* Create(std::string* error = nullptr)
    {
        return CreateGpuContext(kGpuCuda, host.gpuDevice.contextPV, host.gpuDevice.devicePV,
                                host.gpuDevice.command_queuePV, error);
    }
    void* DeviceMemory(PF_EffectWorld* world)
    {
        void* memory = nullptr;
        suite->GetGPUWorldData(host.in_data.effect_ref, world, &memory);
        return memory;
    }

    PF_GPUDeviceSuite1* suite = nullptr;
    DeviceAllocator allocator;
};

std::vector<float> Source(int32_t w, int32_t h)
{
    std::vector<float> s;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.insert(s.end(), {float(x % 7) / 7.0f, float(y % 5) / 5.0f, 0.5f, 0.25f + 0.75f * float((x + y) % 3) / 2.0f});
    return s;
}

RasterSetup QuadSetup(int32_t w, int32_t h)
{
    // Rest corners sit a few pixels in from the edges and posed corners are moved, split into
    // triangles 0-1-2 and 0-2-3; for w 45, h 37 the rest corners are (2, 2), (42, 3), (41, 35),
    // (3, 34).
    const std::vector<float> rest = {2, 2, float(w - 3), 3, float(w - 4), float(h - 2), 3, float(h - 3)};
    const std::vector<double> posed = {4, 1, double(w - 2), 5, double(w - 6), double(h - 1), 1, double(h - 5)};
    const std::vector<int32_t> triangles = {0, 1, 2, 0, 2, 3};
    RasterSetup setup;
    EXPECT_TRUE(BuildRasterSetupFromMesh({rest, triangles, posed}, Affine2{}, 0, 0, {0, 0, w, h}, kMovingPartsInFront,
                                         setup));
    return setup;
}

TEST_F(CudaBound, CreateLoadsTheModuleAndPopsTheContext)
{
    std::string error;
    GpuContext* c = Create(&error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_EQ(c->kind, kGpuCuda);
    EXPECT_EQ(LiveModules(), 1);
    // The context is pushed only around the load and popped again, so creation leaves nothing
    // current.
    EXPECT_EQ(CallLog(), "cuCtxPushCurrent_v2,cuModuleLoadDataEx,cuModuleGetFunction,cuCtxPopCurrent_v2");
    DestroyGpuContext(c);
    EXPECT_EQ(LiveModules(), 0);
}

TEST_F(CudaBound, AFailedCreateUnloadsItsModule)
{
    const struct {
        const char* entry;
        zcu_result result;
        const char* message;
    } rows[] = {
        {"cuCtxPushCurrent_v2", 201, "CUDA context unavailable"},
        {"cuModuleLoadDataEx", 218, "CUDA module did not load (218)"},
        {"cuModuleGetFunction", 500, "CUDA module did not load (500)"},
        {"cuModuleGetFunction", ZUB_STUB_SUCCEED_EMPTY, "CUDA module did not load (-1)"},
    };
    for (const auto& row : rows) {
        // Each row fails the first call of one entry; in every case the module is unloaded and the
        // context popped.
        Fail(row.entry, 1, row.result);
        std::string error;
        EXPECT_EQ(Create(&error), nullptr) << row.entry;
        EXPECT_EQ(error, row.message);
        EXPECT_EQ(LiveModules(), 0) << row.message;
        EXPECT_EQ(Depth(), 0) << row.message;
    }
}

TEST_F(CudaBound, ARenderUploadsLaunchesAndMatchesTheCpu)
{
    GpuContext* c = Create();
    ASSERT_NE(c, nullptr);
    const int32_t w = 45, h = 37;
    const RasterSetup setup = QuadSetup(w, h);
    const std::vector<float> src = Source(50, 40);
    // The input's pitch is 53 pixels against a width of 50 and the output's is w + 2 against w, so
    // the kernel must follow pitch on both sides.
    PF_EffectWorld* in = host.NewGpuWorld(50, 40, src, 53);
    PF_EffectWorld* out = host.NewGpuWorld(w, h, {}, w + 2);
    // Cleared after the worlds are made, so the log holds the render's calls alone.
    Stub<ZubStubResetFn>("zubStubReset")();
    ASSERT_EQ(RenderMeshGPU(c, nullptr, setup, DeviceMemory(in), 53, 50, 40, DeviceMemory(out), w + 2, w, h, allocator),
              kGpuRendered);

    std::ostringstream expected;
    // Three uploads, each logged with its byte count of 4 per element of tri, binStart and
    // binList, then one launch and a sync, all inside one push and pop.
    expected << "cuCtxPushCurrent_v2,cuMemcpyHtoDAsync_v2:" << setup.tri.size() * 4
             << ",cuMemcpyHtoDAsync_v2:" << setup.binStart.size() * 4 << ",cuMemcpyHtoDAsync_v2:"
             << setup.binList.size() * 4 << ",cuLaunchKernel,cuStreamSynchronize,cuCtxPopCurrent_v2";
    EXPECT_EQ(CallLog(), expected.str());
    ZubStubLaunch launch{};
    ASSERT_EQ(Stub<ZubStubLastLaunchFn>("zubStubLastLaunch")(&launch), 0);
    // One 16 x 16 block per tile, rounded up: w 45 gives (45 + 15) / 16 = 3 columns and h 37 gives
    // 3 rows.
    EXPECT_THAT(launch.grid, ::testing::ElementsAre((w + 15) / 16, (h + 15) / 16, 1u));
    EXPECT_THAT(launch.block, ::testing::ElementsAre(16u, 16u, 1u));
    EXPECT_EQ(launch.sharedBytes, 0u);
    EXPECT_EQ(launch.stream, host.gpuDevice.command_queuePV);
    EXPECT_EQ(launch.pointers[3], reinterpret_cast<uintptr_t>(DeviceMemory(in)));
    EXPECT_EQ(launch.pointers[4], reinterpret_cast<uintptr_t>(DeviceMemory(out)));
    EXPECT_THAT(launch.ints, ::testing::ElementsAre(setup.tilesX, 53, 50, 40, w + 2, w, h));

    // The CPU build of the kernel over the same pitched source.
    std::vector<float> cpu(size_t(w) * size_t(h) * 4, 0.0f);
    std::vector<float> srcPitched;
    for (int32_t y = 0; y < 40; ++y) {
        srcPitched.insert(srcPitched.end(), src.begin() + y * 50 * 4, src.begin() + (y + 1) * 50 * 4);
        // Three zero pixels after each 50-pixel row give the CPU the same 53-pixel pitch the
        // device input had.
        srcPitched.insert(srcPitched.end(), 3 * 4, 0.0f);
    }
    RenderMeshBGRA(setup, srcPitched.data(), 53, 50, 40, cpu.data(), w, ThreadParallelFor(1));
    // SameBits asks for identical bits, not closeness.
    EXPECT_TRUE(testing::SameBits(host.ReadGpuWorld(out), cpu));

    // No input: the kernel gets the output as a source it never reads.
    Stub<ZubStubResetFn>("zubStubReset")();
    ASSERT_EQ(RenderMeshGPU(c, nullptr, setup, nullptr, 0, 0, 0, DeviceMemory(out), w + 2, w, h, allocator),
              kGpuRendered);
    ASSERT_EQ(Stub<ZubStubLastLaunchFn>("zubStubLastLaunch")(&launch), 0);
    EXPECT_EQ(launch.pointers[3], launch.pointers[4]);
    EXPECT_THAT(launch.ints, ::testing::ElementsAre(setup.tilesX, 0, 0, 0, w + 2, w, h));
    DestroyGpuContext(c);
}

TEST_F(CudaBound, FailingEachCallLeavesNothingBehind)
{
    GpuContext* c = Create();
    ASSERT_NE(c, nullptr);
    const RasterSetup setup = QuadSetup(40, 20);
    PF_EffectWorld* out = host.NewGpuWorld(40, 20);
    const struct {
        const char* entry;
        int k;
    } rows[] = {{"cuCtxPushCurrent_v2", 1},  {"cuMemcpyHtoDAsync_v2", 1}, {"cuMemcpyHtoDAsync_v2", 2},
                {"cuMemcpyHtoDAsync_v2", 3}, {"cuLaunchKernel", 1},       {"cuStreamSynchronize", 1},
                {"cuCtxPopCurrent_v2", 1}};
    for (const auto& row : rows) {
        Stub<ZubStubResetFn>("zubStubReset")();
        // Error 700 on the k-th call; the three cuMemcpyHtoDAsync_v2 rows fail each upload in
        // turn.
        Fail(row.entry, row.k, 700);
        EXPECT_EQ(RenderMeshGPU(c, nullptr, setup, nullptr, 0, 0, 0, DeviceMemory(out), 40, 40, 20, allocator),
                  kGpuFailed)
            << row.entry << " " << row.k;
        EXPECT_EQ(host.LiveDeviceBuffers(), 0) << row.entry;
        const std::string log = CallLog();
        if (std::string(row.entry) != "cuCtxPushCurrent_v2") {
            // Once pushed, the stream is synchronised and the context popped.
            EXPECT_THAT(log, ::testing::HasSubstr("cuStreamSynchronize,cuCtxPopCurrent_v2")) << row.entry;
        }
        if (std::string(row.entry) == "cuCtxPopCurrent_v2")
            Stub<ZubStubResetFn>("zubStubReset")();  // the failed pop left the context pushed
        EXPECT_EQ(Depth(), 0) << row.entry;
    }
    for (int k = 1; k <= 3; ++k) {
        // Failing the first, second or third device allocation gives kGpuOutOfMemory and leaves no
        // device buffer alive.
        host.FailCall("AllocateDeviceMemory", k, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(RenderMeshGPU(c, nullptr, setup, nullptr, 0, 0, 0, DeviceMemory(out), 40, 40, 20, allocator),
                  kGpuOutOfMemory);
        EXPECT_EQ(host.LiveDeviceBuffers(), 0);
    }
    DestroyGpuContext(c);
}

TEST_F(CudaBound, TheRenderCommandOnTheStandIn)
{
    host.Run(&EffectMain, PF_Cmd_PARAMS_SETUP);
    host.SetArbitrary(kParamRigData, EncodeRig(testing::SquareRig()));
    ASSERT_EQ(host.SetUpGpuDevice(&EffectMain, PF_GPU_Framework_CUDA), PF_Err_NONE);
    ASSERT_NE(host.gpuData, nullptr);
    host.preRenderInput.what_gpu = PF_GPU_Framework_CUDA;
    host.preRenderInput.gpu_data = host.gpuData;
    // Pre-render over a 160 x 120 request must offer the GPU road; its record's input rectangle
    // then sizes the device input world.
    ASSERT_EQ(host.PreRender(&EffectMain, {0, 0, 160, 120}), PF_Err_NONE);
    EXPECT_NE(host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0);
    const auto& r = *static_cast<const PreRenderData*>(host.preRenderOutput.pre_render_data);
    host.gpuInput = host.NewGpuWorld(r.inputRect.right - r.inputRect.left, r.inputRect.bottom - r.inputRect.top,
                                     Source(r.inputRect.right - r.inputRect.left, r.inputRect.bottom - r.inputRect.top));
    host.gpuOutput = host.NewGpuWorld(101, 101);
    ASSERT_EQ(host.RenderGpu(&EffectMain), PF_Err_NONE);
    const std::vector<float> pixels = host.ReadGpuWorld(host.gpuOutput);
    EXPECT_NE(pixels, std::vector<float>(pixels.size(), 0.0f)) << "the square was drawn";
    EXPECT_EQ(host.SetDownGpuDevice(&EffectMain), PF_Err_NONE);
    // Setting the device down unloads the module the device setup loaded.
    EXPECT_EQ(LiveModules(), 0);
}

}  // namespace
}  // namespace zub

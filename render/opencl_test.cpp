// The kernel text under a real OpenCL compiler (PoCL on the CPU here, also
// under Wine, whose OpenCL.dll forwards to the system's runtime): it builds,
// and picks and shades bit for bit as the CPU build does. The runtime is
// loaded by name at run time, as the plug-in loads it; without a runtime or
// a platform the tests skip.
#include "render/kernel_texts.h"
#include "render/render_cpu.h"
#include "render/zub_raster.h"
#include "testing/render/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if defined(ZUB_HAVE_CL_HEADERS)
// The headers then declare the OpenCL 1.2 API, and clCreateCommandQueue, deprecated after 1.2,
// stays declared without deprecation warnings.
#define CL_TARGET_OPENCL_VERSION 120
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
// The OpenCL runtime and its compiler keep allocations for the life of the
// process; they are theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // Each line is a LeakSanitizer suppression pattern; leaks whose allocation stack passes
    // through these libraries are not reported.
    return "leak:libpocl\nleak:libLLVM\n";
}
#endif

namespace zub {
namespace {

#if defined(ZUB_HAVE_CL_HEADERS)

// The entry points the tests use, bound by name.
struct OpenCL {
// An X-macro that lists every entry point once. ZUB_CL_MEMBER turns each name into a member and
// ZUB_CL_BIND into a lookup, so members and bindings come from one list.
#define ZUB_CL_ENTRIES(X)                                                                                          \
    X(clGetPlatformIDs) X(clGetDeviceIDs) X(clCreateContext) X(clCreateCommandQueue) X(clCreateProgramWithSource) \
    X(clBuildProgram) X(clGetProgramBuildInfo) X(clCreateKernel) X(clSetKernelArg) X(clCreateBuffer)             \
    X(clEnqueueWriteBuffer) X(clEnqueueReadBuffer) X(clEnqueueNDRangeKernel) X(clFinish) X(clReleaseMemObject)   \
    X(clReleaseKernel) X(clReleaseProgram) X(clReleaseCommandQueue) X(clReleaseContext)
// Each member is a pointer with the exact type of the function declared in CL/cl.h and starts
// null. Inside the struct its name hides the global one, so calls such as clGetPlatformIDs below
// go through the bound pointer.
#define ZUB_CL_MEMBER(name) decltype(&::name) name = nullptr;
    ZUB_CL_ENTRIES(ZUB_CL_MEMBER)
#undef ZUB_CL_MEMBER

    cl_context context = nullptr;
    cl_device_id device = nullptr;
    cl_command_queue queue = nullptr;
    std::string why;  // why there is no device

    bool Load()
    {
#if defined(_WIN32)
        // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system directory.
        HMODULE lib = LoadLibraryExA("OpenCL.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); };
#else
        // RTLD_NOW resolves the library's symbols at load time, and RTLD_LOCAL keeps them from
        // resolving symbols in libraries loaded later.
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
        auto find = [&](const char* name) { return dlsym(lib, name); };
#endif
        if (!lib) {
            why = "no OpenCL runtime";
            return false;
        }
// Binds each pointer by the string spelling of its name; the first one missing stops the load and
// is recorded in why.
#define ZUB_CL_BIND(name)                                                                                          \
    name = reinterpret_cast<decltype(name)>(find(#name));                                                         \
    if (!name) {                                                                                                   \
        why = "OpenCL runtime lacks " #name;                                                                       \
        return false;                                                                                              \
    }
        ZUB_CL_ENTRIES(ZUB_CL_BIND)
#undef ZUB_CL_BIND
        return true;
    }

    bool Open()
    {
        if (!Load())
            return false;
        // At most 8 platforms are read, but count reports how many exist and may be larger, hence
        // the min in the loop.
        cl_platform_id platforms[8];
        cl_uint count = 0;
        if (clGetPlatformIDs(8, platforms, &count) != CL_SUCCESS || count == 0) {
            why = "no OpenCL platform";
            return false;
        }
        // The first platform that yields a device wins. A failed query resets device, so the loop
        // condition still sees no device.
        for (cl_uint p = 0; p < std::min<cl_uint>(count, 8) && !device; ++p)
            if (clGetDeviceIDs(platforms[p], CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
                device = nullptr;
        if (!device) {
            why = "no OpenCL device";
            return false;
        }
        cl_int err = 0;
        // The queue is made only after the context succeeded, so err holds the result of whichever
        // step ran last.
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
        if (err == CL_SUCCESS)
            queue = clCreateCommandQueue(context, device, 0, &err);
        if (err != CL_SUCCESS) {
            why = "OpenCL context not created";
            return false;
        }
        return true;
    }

    // Releases only what Open made, so it also runs correctly after an Open that stopped part way.
    void Close()
    {
        if (queue)
            clReleaseCommandQueue(queue);
        if (context)
            clReleaseContext(context);
        queue = nullptr;
        context = nullptr;
    }

    // Builds `source` of exactly `length` bytes; the log on failure.
    cl_program Build(const char* source, size_t length, std::string& log)
    {
        cl_int err = 0;
        // With an explicit length the runtime reads exactly length bytes, so nothing depends on a
        // terminating zero.
        cl_program program = clCreateProgramWithSource(context, 1, &source, &length, &err);
        if (err != CL_SUCCESS)
            return nullptr;
        if (clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
            // The buffer starts zero-filled and at most size - 1 bytes are read, so the last byte
            // stays zero and the log is terminated even when it is truncated.
            char text[2048] = {};
            clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof text - 1, text, nullptr);
            log = text;
            clReleaseProgram(program);
            return nullptr;
        }
        return program;
    }

    template <class T>
    cl_mem Buffer(const std::vector<T>& data, cl_mem_flags flags)
    {
        cl_int err = 0;
        // A zero-sized OpenCL buffer is an error, so the size is at least 4 bytes; an empty vector
        // gets a buffer that is never written.
        const size_t bytes = std::max<size_t>(data.size() * sizeof(T), 4);
        cl_mem m = clCreateBuffer(context, flags, bytes, nullptr, &err);
        // CL_TRUE makes the write blocking, so the vector may go away as soon as Buffer returns.
        if (err == CL_SUCCESS && !data.empty())
            err = clEnqueueWriteBuffer(queue, m, CL_TRUE, 0, data.size() * sizeof(T), data.data(), 0, nullptr,
                                       nullptr);
        EXPECT_EQ(err, CL_SUCCESS);
        return m;
    }

    template <class T>
    void Read(cl_mem m, std::vector<T>& out)
    {
        // A blocking read of out.size() elements, so the caller sizes out before the call.
        EXPECT_EQ(clEnqueueReadBuffer(queue, m, CL_TRUE, 0, out.size() * sizeof(T), out.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
    }

    template <class T>
    void Arg(cl_kernel k, cl_uint index, const T& value)
    {
        // The argument size is sizeof(T), so a cl_mem handle and an int32_t each pass at their own
        // size.
        EXPECT_EQ(clSetKernelArg(k, index, sizeof(T), &value), CL_SUCCESS) << "argument " << index;
    }
};

// zub_pick at arbitrary points, each with the tile it is looked up in.
const char kPickEntry[] = R"(
__kernel void zub_pick_points(__global const float* tri, __global const int* binStart, __global const int* binList,
                              __global const float* points, __global const int* tiles, int count,
                              __global int* picked, __global float* rest)
{
    int i = (int)get_global_id(0);
    if (i >= count)
        return;
    float ru = -1.0f;
    float rv = -1.0f;
    int tile = tiles[i];
    picked[i] = zub_pick(tri, binList, binStart[tile], binStart[tile + 1], points[2 * i], points[2 * i + 1],
                         &ru, &rv);
    rest[2 * i] = ru;
    rest[2 * i + 1] = rv;
}
)";

// One OpenCL context and two programs are shared by every test in the suite and built once. One
// program is the plain render text; the other is the same text with the pick entry appended.
class RasterOpenCL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // cl exists even when no runtime opens, so SetUp and TearDownTestSuite can always read it.
        cl = new OpenCL;
#if defined(__SANITIZE_THREAD__)
        // Under ThreadSanitizer no runtime is loaded at all; SetUp then skips every test.
        return;
#endif
        if (!cl->Open())
            return;
        std::string log;
        render = cl->Build(kRenderKernelOpenCL, kRenderKernelOpenCLLength, log);
        renderLog = log;
        // Appending the entry to the full render text lets it call zub_pick, which that text
        // defines.
        const std::string withPick = std::string(kRenderKernelOpenCL, kRenderKernelOpenCLLength) + kPickEntry;
        pick = cl->Build(withPick.data(), withPick.size(), log);
        pickLog = log;
    }

    static void TearDownTestSuite()
    {
        if (render)
            cl->clReleaseProgram(render);
        if (pick)
            cl->clReleaseProgram(pick);
        // Close and the null resets leave the statics as they started.
        cl->Close();
        delete cl;
        cl = nullptr;
        render = pick = nullptr;
    }

    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        // The runtime's own threads are not ours to check; the other builds
        // run these.
        GTEST_SKIP() << "not under ThreadSanitizer";
#endif
        // Skips with the reason Open recorded; a program that failed to build is reported by each
        // test instead.
        if (!cl->context)
            GTEST_SKIP() << cl->why;
    }

    static OpenCL* cl;
    static cl_program render;
    static cl_program pick;
    static std::string renderLog;
    static std::string pickLog;
};

OpenCL* RasterOpenCL::cl = nullptr;
cl_program RasterOpenCL::render = nullptr;
cl_program RasterOpenCL::pick = nullptr;
std::string RasterOpenCL::renderLog;
std::string RasterOpenCL::pickLog;

// Builds a setup from a gently warped 7 x 6 grid of 11-pixel cells with 25 random triangles
// appended on top. The last setup argument alternates between 0 and 1 with the seed's parity.
RasterSetup WarpedSetup(uint64_t seed, IRect out, testing::TestMesh* meshOut = nullptr)
{
    testing::TestMesh mesh = testing::GridMesh(7, 6, 11.0f, -2.0f, -3.0f);
    testing::WarpGently(mesh, 7.0, double(seed));
    // Loose triangles on top, so that folds and priorities are exercised.
    const testing::TestMesh loose = testing::RandomTriangles(25, seed, -5.0, 80.0);
    // The grid's vertex count, added to each loose index so that the loose triangles point at
    // their own appended vertices.
    const int32_t base = int32_t(mesh.rest.size() / 2);
    mesh.rest.insert(mesh.rest.end(), loose.rest.begin(), loose.rest.end());
    mesh.posed.insert(mesh.posed.end(), loose.posed.begin(), loose.posed.end());
    for (int32_t i : loose.triangles)
        mesh.triangles.push_back(base + i);
    RasterSetup s;
    EXPECT_TRUE(BuildRasterSetupFromMesh(mesh.View(), {1.02, 0.07, 1.5, -0.05, 0.98, 2.0}, 2, -1, out,
                                         int32_t(seed % 2), s));
    if (meshOut)
        *meshOut = mesh;
    return s;
}

TEST_F(RasterOpenCL, TextBuilds)
{
    EXPECT_NE(render, nullptr) << renderLog;
    EXPECT_NE(pick, nullptr) << pickLog;
}

TEST_F(RasterOpenCL, PickMatchesTheCpu)
{
    ASSERT_NE(pick, nullptr) << pickLog;
    for (uint64_t seed : {1u, 2u}) {
        const RasterSetup s = WarpedSetup(seed, {-4, -6, 80, 70});
        // Pixel centres and, for each, a few points nearby (shared edges and
        // vertices included).
        testing::TestRandom r(seed);
        std::vector<float> points;
        std::vector<int32_t> tiles;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                for (int q = 0; q < 3; ++q) {
                    // Three points per pixel: q 0 is the exact centre, and q 1 and q 2 are uniform
                    // points in the same pixel.
                    const float X = q == 0 ? float(x) + 0.5f : float(x) + float(r.Uniform(0.0, 1.0));
                    const float Y = q == 0 ? float(y) + 0.5f : float(y) + float(r.Uniform(0.0, 1.0));
                    points.insert(points.end(), {X, Y});
                    // Tiles are 16 x 16 pixels in rows of s.tilesX. binStart[tile] to
                    // binStart[tile + 1] is that tile's range in binList, on both the GPU and the
                    // CPU.
                    tiles.push_back((y / 16) * s.tilesX + x / 16);
                }
        const int32_t count = int32_t(tiles.size());
        cl_kernel k = cl->clCreateKernel(pick, "zub_pick_points", nullptr);
        ASSERT_NE(k, nullptr);
        // The order matches the kernel: the five inputs at 0 to 4, count at 5, then the picked
        // indices and rest coordinates at 6 and 7.
        cl_mem bufs[7] = {cl->Buffer(s.tri, CL_MEM_READ_ONLY), cl->Buffer(s.binStart, CL_MEM_READ_ONLY),
                          cl->Buffer(s.binList, CL_MEM_READ_ONLY), cl->Buffer(points, CL_MEM_READ_ONLY),
                          cl->Buffer(tiles, CL_MEM_READ_ONLY), cl->Buffer(std::vector<int32_t>(size_t(count)), CL_MEM_WRITE_ONLY),
                          cl->Buffer(std::vector<float>(size_t(count) * 2), CL_MEM_WRITE_ONLY)};
        for (cl_uint a = 0; a < 5; ++a)
            cl->Arg(k, a, bufs[a]);
        cl->Arg(k, 5, count);
        cl->Arg(k, 6, bufs[5]);
        cl->Arg(k, 7, bufs[6]);
        // One work item per point; with no local size the global range equals count exactly.
        const size_t global = size_t(count);
        ASSERT_EQ(cl->clEnqueueNDRangeKernel(cl->queue, k, 1, nullptr, &global, nullptr, 0, nullptr, nullptr),
                  CL_SUCCESS);
        ASSERT_EQ(cl->clFinish(cl->queue), CL_SUCCESS);
        std::vector<int32_t> picked(static_cast<size_t>(count));
        std::vector<float> rest(size_t(count) * 2);
        cl->Read(bufs[5], picked);
        cl->Read(bufs[6], rest);
        for (cl_mem m : bufs)
            cl->clReleaseMemObject(m);
        cl->clReleaseKernel(k);

        int hits = 0;
        for (int32_t i = 0; i < count; ++i) {
            float ru = -1.0f, rv = -1.0f;
            const int32_t tile = tiles[size_t(i)];
            const int t = zub_pick(s.tri.data(), s.binList.data(), s.binStart[size_t(tile)],
                                   s.binStart[size_t(tile) + 1], points[2 * size_t(i)], points[2 * size_t(i) + 1],
                                   &ru, &rv);
            // The GPU's triangle index must equal that of the CPU's zub_pick over the same tile
            // range.
            ASSERT_EQ(picked[size_t(i)], t) << "point " << i;
            // Bit for bit, not merely close.
            ASSERT_EQ(std::memcmp(&rest[2 * size_t(i)], &ru, 4), 0) << "point " << i;
            ASSERT_EQ(std::memcmp(&rest[2 * size_t(i) + 1], &rv, 4), 0) << "point " << i;
            // Counts the points that found a triangle, so the check below fails if most points
            // miss and the comparison would say little.
            hits += t >= 0;
        }
        EXPECT_GT(hits, count / 2);
    }
}

TEST_F(RasterOpenCL, RenderMatchesTheCpu)
{
    ASSERT_NE(render, nullptr) << renderLog;
    testing::TestImage img(75, 66, 32);
    testing::FillRandom(img, 8);
    // A pitch of 79 for a width of 75 makes the kernel honour the source pitch. Channel c of each
    // pixel is stored at offset 3 - c, reversing the image's channel order.
    const int32_t srcPitch = 79;
    std::vector<float> src(size_t(srcPitch) * 66 * 4, 0.0f);
    for (int32_t y = 0; y < 66; ++y)
        for (int32_t x = 0; x < 75; ++x)
            for (int c = 0; c < 4; ++c)
                src[(size_t(y) * srcPitch + size_t(x)) * 4 + size_t(3 - c)] = float(img.Get(x, y, c));

    for (uint64_t seed : {3u, 4u}) {
        const RasterSetup s = WarpedSetup(seed, {-4, -6, 83, 75});  // 87 x 81: partial tiles
        // Three extra pixels per row. Both outputs start at -1, so the padding past s.width is
        // compared too and must match.
        const int32_t dstPitch = s.width + 3;
        std::vector<float> cpu(size_t(dstPitch) * size_t(s.height) * 4, -1.0f);
        // The CPU reference, run serially over the same setup and source.
        RenderMeshBGRA(s, src.data(), srcPitch, 75, 66, cpu.data(), dstPitch, testing::SerialFor());

        cl_kernel k = cl->clCreateKernel(render, "zub_render_bgra", nullptr);
        ASSERT_NE(k, nullptr);
        cl_mem tri = cl->Buffer(s.tri, CL_MEM_READ_ONLY), starts = cl->Buffer(s.binStart, CL_MEM_READ_ONLY),
               list = cl->Buffer(s.binList, CL_MEM_READ_ONLY), in = cl->Buffer(src, CL_MEM_READ_ONLY),
               out = cl->Buffer(std::vector<float>(cpu.size(), -1.0f), CL_MEM_READ_WRITE);
        // Parameters in kernel order: triangles, bin starts, bin list, tilesX, source with its
        // pitch, width and height, then destination with its pitch, output width and output
        // height.
        const int32_t args[] = {s.tilesX, srcPitch, 75, 66, dstPitch, s.width, s.height};
        cl->Arg(k, 0, tri);
        cl->Arg(k, 1, starts);
        cl->Arg(k, 2, list);
        cl->Arg(k, 3, args[0]);
        cl->Arg(k, 4, in);
        cl->Arg(k, 5, args[1]);
        cl->Arg(k, 6, args[2]);
        cl->Arg(k, 7, args[3]);
        cl->Arg(k, 8, out);
        cl->Arg(k, 9, args[4]);
        cl->Arg(k, 10, args[5]);
        cl->Arg(k, 11, args[6]);
        // 16 x 16 groups over the output rounded up, as the plug-in launches it.
        const size_t global[2] = {size_t(s.width + 15) / 16 * 16, size_t(s.height + 15) / 16 * 16};
        const size_t local[2] = {16, 16};
        cl_int err = cl->clEnqueueNDRangeKernel(cl->queue, k, 2, nullptr, global, local, 0, nullptr, nullptr);
        // A device may refuse a 16 x 16 work group; then the runtime picks the group size over the
        // same rounded range.
        if (err != CL_SUCCESS)
            err = cl->clEnqueueNDRangeKernel(cl->queue, k, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(err, CL_SUCCESS);
        ASSERT_EQ(cl->clFinish(cl->queue), CL_SUCCESS);
        std::vector<float> gpu(cpu.size());
        cl->Read(out, gpu);
        for (cl_mem m : {tri, starts, list, in, out})
            cl->clReleaseMemObject(m);
        cl->clReleaseKernel(k);

        ASSERT_EQ(gpu.size(), cpu.size());
        int opaque = 0;
        for (size_t i = 0; i < cpu.size(); ++i) {
            // Compared as bit patterns, so -0 against +0, or two NaNs with different bits, also
            // fail.
            ASSERT_EQ(std::memcmp(&gpu[i], &cpu[i], 4), 0)
                << "pixel " << (i / 4) % size_t(dstPitch) << "," << (i / 4) / size_t(dstPitch) << " channel "
                << i % 4 << ": " << gpu[i] << " vs " << cpu[i];
            // Counts offset 3 of each pixel above zero in the CPU output; more than half the
            // pixels must be covered for the comparison to mean something.
            opaque += i % 4 == 3 && cpu[i] > 0.0f;
        }
        EXPECT_GT(opaque, s.width * s.height / 2);
    }
}

#else

// Without the headers the suite still reports one skipped test instead of vanishing.
TEST(RasterOpenCL, TextBuilds)
{
    GTEST_SKIP() << "built without the OpenCL headers";
}

#endif

} // namespace
} // namespace zub

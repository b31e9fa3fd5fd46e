/*
 * Binds the CUDA driver and the OpenCL runtime by name, once per process, into static tables of
 * entry points, and runs the mesh kernel on the host's GPU devices through them. CreateGpuContext
 * loads or builds the kernel for one device and keeps its handles in a heap GpuContext.
 * RenderMeshGPU uploads the three raster-setup arrays into device buffers from the host's
 * allocator and launches the kernel in 16 x 16 groups, waiting for the queue before the buffers
 * are freed. Device setup makes the context and gives it to the host inside a GpuDeviceData. Each
 * GPU render reads it back from the host's gpu_data, and setdown destroys it.
 */
#include "host/gpu.h"

#include "host/pre_render.h"
#include "host/process_state.h"
#include "host/render.h"

#include "deform/rig_runtime.h"
#include "render/kernel_texts.h"

#include "common/log.h"
#include "common/suites.h"

#include "hostapi/gpu_drivers.h"
#include "hostapi/pf_suites.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zub {

namespace {

// ---- binding ----

// A driver library by name: the copy already in the process, else the one
// in the system folder. Never unloaded.
void* OpenDriver([[maybe_unused]] const char* windowsName, [[maybe_unused]] const char* posixName)
{
#if defined(_WIN32)
    // GetModuleHandleA finds a copy already loaded without adding a reference. LoadLibraryExA with
    // LOAD_LIBRARY_SEARCH_SYSTEM32 then searches only the system folder, so a file with the same
    // name in the application folder or working directory is not taken.
    HMODULE module = GetModuleHandleA(windowsName);
    if (!module)
        module = LoadLibraryExA(windowsName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return reinterpret_cast<void*>(module);
#else
    // A null posixName gives null, which is how CUDA ends up unbound off Windows. RTLD_LOCAL keeps
    // the library's symbols out of the global namespace; they are reached only through dlsym on
    // this handle.
    return posixName ? dlopen(posixName, RTLD_NOW | RTLD_LOCAL) : nullptr;
#endif
}

// Null when the name is missing, on both platforms.
void* FindEntry(void* library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

// Resolves `entry` by name; false (and every later call false) once one is missing.
template <class F>
bool Resolve(void* library, const char* name, F& entry, bool found)
{
    // Chaining `found` means that after the first miss no later name is looked up, and those
    // entries stay null.
    if (!found)
        return false;
    entry = reinterpret_cast<F>(FindEntry(library, name));
    return entry != nullptr;
}

// Entry points of the CUDA driver. `bound` is true only when all eight resolved, and `once` makes
// the binding run a single time even under concurrent callers.
struct CudaDriver {
    std::once_flag once;
    bool bound = false;
    zcu_CtxPushCurrent_fn push = nullptr;
    zcu_CtxPopCurrent_fn pop = nullptr;
    zcu_ModuleLoadDataEx_fn loadModule = nullptr;
    zcu_ModuleGetFunction_fn getFunction = nullptr;
    zcu_ModuleUnload_fn unloadModule = nullptr;
    zcu_LaunchKernel_fn launch = nullptr;
    zcu_MemcpyHtoDAsync_fn copyToDevice = nullptr;
    zcu_StreamSynchronize_fn synchronize = nullptr;
};

// `bound` covers the ten required entries only; `deviceInfo` may be null while `bound` is true.
struct OpenCLRuntime {
    std::once_flag once;
    bool bound = false;
    zcl_CreateProgramWithSource_fn createProgram = nullptr;
    zcl_BuildProgram_fn buildProgram = nullptr;
    zcl_GetProgramBuildInfo_fn buildInfo = nullptr;
    zcl_CreateKernel_fn createKernel = nullptr;
    zcl_SetKernelArg_fn setArg = nullptr;
    zcl_EnqueueWriteBuffer_fn write = nullptr;
    zcl_EnqueueNDRangeKernel_fn enqueue = nullptr;
    zcl_Finish_fn finish = nullptr;
    zcl_ReleaseKernel_fn releaseKernel = nullptr;
    zcl_ReleaseProgram_fn releaseProgram = nullptr;
    zcl_GetDeviceInfo_fn deviceInfo = nullptr;  // optional
};

CudaDriver& Cuda()
{
    // A function-local static bound under call_once. A missing library or entry leaves `bound`
    // false for the rest of the process, with no retry.
    static CudaDriver cuda;
    std::call_once(cuda.once, [] {
        // Only the Windows driver: a host that drives CUDA is a Windows host.
        void* lib = OpenDriver("nvcuda.dll", nullptr);
        if (!lib)
            return;
        bool ok = true;
        ok = Resolve(lib, "cuCtxPushCurrent_v2", cuda.push, ok);
        ok = Resolve(lib, "cuCtxPopCurrent_v2", cuda.pop, ok);
        ok = Resolve(lib, "cuModuleLoadDataEx", cuda.loadModule, ok);
        ok = Resolve(lib, "cuModuleGetFunction", cuda.getFunction, ok);
        ok = Resolve(lib, "cuModuleUnload", cuda.unloadModule, ok);
        ok = Resolve(lib, "cuLaunchKernel", cuda.launch, ok);
        ok = Resolve(lib, "cuMemcpyHtoDAsync_v2", cuda.copyToDevice, ok);
        ok = Resolve(lib, "cuStreamSynchronize", cuda.synchronize, ok);
        // Entries resolved before a miss stay set, but every user checks `bound` first.
        cuda.bound = ok;
    });
    return cuda;
}

OpenCLRuntime& OpenCL()
{
    static OpenCLRuntime cl;
    std::call_once(cl.once, [] {
        void* lib = OpenDriver("OpenCL.dll", "libOpenCL.so.1");
        if (!lib)
            return;
        bool ok = true;
        ok = Resolve(lib, "clCreateProgramWithSource", cl.createProgram, ok);
        ok = Resolve(lib, "clBuildProgram", cl.buildProgram, ok);
        ok = Resolve(lib, "clGetProgramBuildInfo", cl.buildInfo, ok);
        ok = Resolve(lib, "clCreateKernel", cl.createKernel, ok);
        ok = Resolve(lib, "clSetKernelArg", cl.setArg, ok);
        ok = Resolve(lib, "clEnqueueWriteBuffer", cl.write, ok);
        ok = Resolve(lib, "clEnqueueNDRangeKernel", cl.enqueue, ok);
        ok = Resolve(lib, "clFinish", cl.finish, ok);
        ok = Resolve(lib, "clReleaseKernel", cl.releaseKernel, ok);
        ok = Resolve(lib, "clReleaseProgram", cl.releaseProgram, ok);
        cl.bound = ok;
        // Passing true looks this one up whatever `ok` was, and its result does not touch `bound`.
        // A null deviceInfo only makes BuildOptions return "".
        Resolve(lib, "clGetDeviceInfo", cl.deviceInfo, true);
    });
    return cl;
}

}  // namespace

// Every user of a binding asks here first.
bool BindCudaDriver() { return Cuda().bound; }
bool BindOpenCL() { return OpenCL().bound; }

namespace {

// The function name looked up in both the PTX module and the built OpenCL program.
constexpr const char* kKernelName = "zub_render_bgra";

// errorText is optional; a null pointer drops the message.
void SetError(std::string* errorText, std::string message)
{
    if (errorText)
        *errorText = std::move(message);
}

// A heap record owned by the caller and freed by DestroyGpuContext; its mutex is default
// constructed.
GpuContext* NewContext(int32_t kind, void* context, void* device, void* queue, void* program, void* kernel)
{
    auto* c = new GpuContext;
    c->kind = kind;
    c->context = context;
    c->device = device;
    c->queue = queue;
    c->program = program;
    c->kernel = kernel;
    return c;
}

// Pushes the host's context so the module loads into it, pops it again on every path past the
// push, and unloads a half-made module under a second push.
GpuContext* CreateCudaContext(void* context, void* device, void* queue, std::string* errorText)
{
    if (!BindCudaDriver()) {
        SetError(errorText, "CUDA driver not found");
        return nullptr;
    }
    CudaDriver& cu = Cuda();
    // cuModuleLoadDataEx and cuModuleUnload act on the current context, so the host's context must
    // be current here.
    if (cu.push(static_cast<zcu_context>(context)) != ZCU_SUCCESS) {
        SetError(errorText, "CUDA context unavailable");
        return nullptr;
    }
    zcu_module module = nullptr;
    zcu_function function = nullptr;
    zcu_result result = cu.loadModule(&module, kRenderKernelPtx, 0, nullptr, nullptr);
    if (result == ZCU_SUCCESS)
        result = cu.getFunction(&function, module, kKernelName);
    zcu_context popped = nullptr;
    // Popped before returning so the calling thread is left with the context it had.
    cu.pop(&popped);
    if (result == ZCU_SUCCESS && function)
        return NewContext(kGpuCuda, context, device, queue, module, function);
    if (module && cu.push(static_cast<zcu_context>(context)) == ZCU_SUCCESS) {
        cu.unloadModule(module);
        cu.pop(&popped);
    }
    // A module that loads but has no kZubKernel function gives result ZCU_SUCCESS and a null
    // function, reported as "(-1)"; a failing call reports its own code.
    SetError(errorText,
             "CUDA module did not load (" + std::to_string(result == ZCU_SUCCESS ? -1 : int(result)) + ")");
    return nullptr;
}

// The build options: correctly rounded division and square root where the
// device offers them, so that the kernel divides as the CPU does.
const char* BuildOptions(const OpenCLRuntime& cl, zcl_device device)
{
    // config stays 0 when the query is absent or fails, so no option is passed.
    zcl_bitfield config = 0;
    if (cl.deviceInfo &&
        cl.deviceInfo(device, ZCL_DEVICE_SINGLE_FP_CONFIG, sizeof config, &config, nullptr) == ZCL_SUCCESS &&
        (config & ZCL_FP_CORRECTLY_ROUNDED_DIVIDE_SQRT))
        return "-cl-fp32-correctly-rounded-divide-sqrt";
    return "";
}

// The compiler's log, at most kBuildLogBytes of it. A runtime writes nothing
// into a buffer too small for the whole log, so a long one is read whole
// and cut.
constexpr size_t kBuildLogBytes = 2047;
std::string BuildLog(const OpenCLRuntime& cl, zcl_program program, zcl_device device)
{
    size_t size = 0;
    // The first call asks only for the size. When that fails or answers 0, 2048 bytes
    // (kBuildLogBytes + 1) are tried instead.
    if (cl.buildInfo(program, device, ZCL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != ZCL_SUCCESS || size == 0)
        size = kBuildLogBytes + 1;
    // One byte more than is handed to the runtime, so the string stays terminated even if the
    // runtime writes no terminator.
    std::string log(size + 1, '\0');
    if (cl.buildInfo(program, device, ZCL_PROGRAM_BUILD_LOG, size, log.data(), nullptr) != ZCL_SUCCESS)
        return {};
    // strlen stops at the first NUL, then the text is cut. For example, a 5000-byte log is read
    // whole and kept as its first 2047 characters.
    log.resize(std::min(std::strlen(log.c_str()), kBuildLogBytes));
    return log;
}

// ---- rendering ----

// The kernel's twelve arguments, in order.
struct KernelArgs {
    // The first three are device buffers allocated for each render; src and dst are the host's GPU
    // worlds.
    void* tri;
    void* binStart;
    void* binList;
    int32_t tilesX;
    void* src;
    int32_t srcPitch, srcWidth, srcHeight;
    void* dst;
    int32_t dstPitch, outWidth, outHeight;
};

// Pushes the device's context, queues three asynchronous host-to-device copies and the launch on
// the stream, then synchronizes and pops whatever happened before.
int RenderCuda(GpuContext& c, void* queue, const KernelArgs& a, const void* const host[3], const size_t bytes[3],
               int32_t width, int32_t height)
{
    if (!BindCudaDriver())
        return kGpuFailed;
    CudaDriver& cu = Cuda();
    if (cu.push(static_cast<zcu_context>(c.context)) != ZCU_SUCCESS)
        return kGpuFailed;
    const auto stream = static_cast<zcu_stream>(queue);
    void* const device[3] = {a.tri, a.binStart, a.binList};
    bool ok = true;
    // Stops at the first failed copy; later copies and the launch are skipped.
    for (int i = 0; i < 3 && ok; ++i)
        ok = cu.copyToDevice(zcu_deviceptr(reinterpret_cast<uintptr_t>(device[i])), host[i], bytes[i], stream) ==
             ZCU_SUCCESS;
    if (ok) {
        // cuLaunchKernel takes an array of pointers to each argument's value, so every argument
        // needs its own addressable local; device pointers go as integer zcu_deviceptr values.
        zcu_deviceptr tri = reinterpret_cast<uintptr_t>(a.tri), binStart = reinterpret_cast<uintptr_t>(a.binStart),
                      binList = reinterpret_cast<uintptr_t>(a.binList), src = reinterpret_cast<uintptr_t>(a.src),
                      dst = reinterpret_cast<uintptr_t>(a.dst);
        int32_t tilesX = a.tilesX, srcPitch = a.srcPitch, srcWidth = a.srcWidth, srcHeight = a.srcHeight,
                dstPitch = a.dstPitch, outWidth = a.outWidth, outHeight = a.outHeight;
        void* params[12] = {&tri, &binStart, &binList, &tilesX, &src, &srcPitch, &srcWidth, &srcHeight,
                            &dst, &dstPitch, &outWidth, &outHeight};
        // Rounds the grid up. Width 100 gives (100 + 15) / 16 = 7 blocks of 16 threads, 112
        // columns, of which 12 lie past outWidth, which the kernel is given.
        ok = cu.launch(static_cast<zcu_function>(c.kernel), unsigned(width + 15) / 16, unsigned(height + 15) / 16, 1,
                       16, 16, 1, 0, stream, params, nullptr) == ZCU_SUCCESS;
    }
    // Always: no buffer goes back while a copy or the kernel may still use it.
    const bool synchronized = cu.synchronize(stream) == ZCU_SUCCESS;
    zcu_context popped = nullptr;
    // A failed pop also counts as a failed render.
    const bool restored = cu.pop(&popped) == ZCU_SUCCESS;
    return ok && synchronized && restored ? kGpuRendered : kGpuFailed;
}

// Uploads with blocking writes, sets the twelve arguments and enqueues under the context's mutex,
// then waits for the queue with clFinish.
int RenderOpenCL(GpuContext& c, void* queue, const KernelArgs& a, const void* const host[3], const size_t bytes[3],
                 int32_t width, int32_t height)
{
    if (!BindOpenCL())
        return kGpuFailed;
    OpenCLRuntime& cl = OpenCL();
    const auto q = static_cast<zcl_queue>(queue);
    void* const device[3] = {a.tri, a.binStart, a.binList};
    // ZCL_TRUE makes each write blocking, so the host array is no longer read once the call
    // returns.
    for (int i = 0; i < 3; ++i)
        if (cl.write(q, static_cast<zcl_mem>(device[i]), ZCL_TRUE, 0, bytes[i], host[i], 0, nullptr, nullptr) !=
            ZCL_SUCCESS)
            return kGpuFailed;
    {
        // The arguments belong to the shared kernel object.
        std::lock_guard lock(c.mutex);
        // The lock is held from the first setArg through the enqueue, since another render on the
        // same kernel object could otherwise replace arguments in between.
        const auto k = static_cast<zcl_kernel>(c.kernel);
        // Sizes follow the kernel's parameters: memory handles take sizeof(void*) and the int32
        // values take 4 bytes.
        const struct {
            size_t size;
            const void* value;
        } args[12] = {{sizeof(void*), &a.tri},    {sizeof(void*), &a.binStart}, {sizeof(void*), &a.binList},
                      {4, &a.tilesX},             {sizeof(void*), &a.src},      {4, &a.srcPitch},
                      {4, &a.srcWidth},           {4, &a.srcHeight},            {sizeof(void*), &a.dst},
                      {4, &a.dstPitch},           {4, &a.outWidth},             {4, &a.outHeight}};
        for (zcl_uint i = 0; i < 12; ++i)
            if (cl.setArg(k, i, args[i].size, args[i].value) != ZCL_SUCCESS)
                return kGpuFailed;
        // Each global size is rounded up to a multiple of 16, as an explicit 16 x 16 local size
        // requires; width 100 becomes 112.
        const size_t global[2] = {size_t(width + 15) / 16 * 16, size_t(height + 15) / 16 * 16};
        const size_t local[2] = {16, 16};
        // A device that cannot run 16 x 16 groups gets its own choice.
        zcl_int err = cl.enqueue(q, k, 2, nullptr, global, local, 0, nullptr, nullptr);
        if (err != ZCL_SUCCESS)
            err = cl.enqueue(q, k, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        if (err != ZCL_SUCCESS)
            return kGpuFailed;
    }
    // Outside the lock: clFinish waits for the writes and the kernel, so the buffers freed after
    // this returns are no longer in use.
    return cl.finish(q) == ZCL_SUCCESS ? kGpuRendered : kGpuFailed;
}

// ---- host commands ----

using DeviceSuite = ScopedSuite<PF_GPUDeviceSuite1>;

}  // namespace

// The lambdas copy the suite pointer, effect ref and device index. A failed allocation gives null,
// and the suite must stay acquired as long as the allocator is used.
DeviceAllocator HostDeviceAllocator(const PF_InData* in_data, const PF_GPUDeviceSuite1* suite, A_u_long deviceIndex)
{
    DeviceAllocator allocator;
    if (!in_data || !suite || !suite->AllocateDeviceMemory || !suite->FreeDeviceMemory)
        return allocator;
    const PF_ProgPtr effect = in_data->effect_ref;
    allocator.allocate = [=](size_t bytes) -> void* {
        void* memory = nullptr;
        return suite->AllocateDeviceMemory(effect, deviceIndex, bytes, &memory) == PF_Err_NONE ? memory : nullptr;
    };
    allocator.free = [=](void* memory) { suite->FreeDeviceMemory(effect, deviceIndex, memory); };
    return allocator;
}

// Frees each recorded buffer that is non-null; slots left null by failed allocations are skipped.
DeviceBuffers::~DeviceBuffers()
{
    for (int i = 0; i < count_; ++i)
        if (buffers_[i] && allocator_.free)
            allocator_.free(buffers_[i]);
}

// At most three buffers per render; a fourth call gives null.
void* DeviceBuffers::Allocate(size_t bytes)
{
    if (count_ >= 3 || !allocator_.allocate)
        return nullptr;
    void* buffer = allocator_.allocate(bytes);
    // A failed allocation still takes a slot, stored as null.
    buffers_[count_++] = buffer;
    return buffer;
}

// Creates the program from one text, builds it for the one device and creates the kernel. Each
// failure releases whatever was created before it.
GpuContext* CreateOpenCLContext(void* context, void* device, void* queue, const char* text, size_t length,
                                std::string* errorText)
{
    if (!BindOpenCL()) {
        SetError(errorText, "OpenCL runtime not found");
        return nullptr;
    }
    OpenCLRuntime& cl = OpenCL();
    // Both are needed: the device to build for and read the log from, and the queue that
    // RenderMeshGPU falls back to.
    if (!device || !queue) {
        SetError(errorText, "no OpenCL device or queue");
        return nullptr;
    }
    zcl_int err = ZCL_SUCCESS;
    // Passing the length means the text need not be NUL terminated.
    zcl_program program = cl.createProgram(static_cast<zcl_context>(context), 1, &text, &length, &err);
    if (!program || err != ZCL_SUCCESS) {
        if (program)
            cl.releaseProgram(program);
        SetError(errorText, "OpenCL program not created");
        return nullptr;
    }
    const auto dev = static_cast<zcl_device>(device);
    // The log belongs to the program, so it is read before the program is released.
    if (cl.buildProgram(program, 1, &dev, BuildOptions(cl, dev), nullptr, nullptr) != ZCL_SUCCESS) {
        const std::string log = BuildLog(cl, program, dev);
        cl.releaseProgram(program);
        SetError(errorText, "OpenCL build failed: " + log);
        return nullptr;
    }
    zcl_kernel kernel = cl.createKernel(program, kKernelName, &err);
    if (!kernel || err != ZCL_SUCCESS) {
        if (kernel)
            cl.releaseKernel(kernel);
        cl.releaseProgram(program);
        SetError(errorText, "OpenCL kernel not created");
        return nullptr;
    }
    return NewContext(kGpuOpenCL, context, device, queue, program, kernel);
}

// A null context is refused for both frameworks before the dispatch.
GpuContext* CreateGpuContext(int32_t kind, void* context, void* device, void* queue, std::string* errorText)
{
    if (!context) {
        SetError(errorText, "no GPU context");
        return nullptr;
    }
    if (kind == kGpuCuda)
        return CreateCudaContext(context, device, queue, errorText);
    if (kind == kGpuOpenCL)
        return CreateOpenCLContext(context, device, queue, kRenderKernelOpenCL, kRenderKernelOpenCLLength,
                                   errorText);
    SetError(errorText, "unsupported GPU framework");
    return nullptr;
}

// Releases the kernel objects only when the matching binding is available. A CUDA module is
// unloaded only if the context can be pushed; the record is deleted in every case.
void DestroyGpuContext(GpuContext* c)
{
    if (!c)
        return;
    if (c->kind == kGpuOpenCL && BindOpenCL()) {
        if (c->kernel)
            OpenCL().releaseKernel(static_cast<zcl_kernel>(c->kernel));
        if (c->program)
            OpenCL().releaseProgram(static_cast<zcl_program>(c->program));
    } else if (c->kind == kGpuCuda && BindCudaDriver() && c->program) {
        CudaDriver& cu = Cuda();
        if (cu.push(static_cast<zcu_context>(c->context)) == ZCU_SUCCESS) {
            cu.unloadModule(static_cast<zcu_module>(c->program));
            zcu_context popped = nullptr;
            cu.pop(&popped);
        }
    }
    delete c;
}

int RenderMeshGPU(GpuContext* c, void* queue, const RasterSetup& setup, void* input, int32_t inputPitch,
                  int32_t inputWidth, int32_t inputHeight, void* output, int32_t outputPitch, int32_t outputWidth,
                  int32_t outputHeight, const DeviceAllocator& allocator)
{
    if (!c || !output)
        return kGpuFailed;
    // Renders only where output and setup overlap: an output 1920 wide with a setup 1280 wide
    // renders 1280 columns.
    const int32_t width = std::min(outputWidth, setup.width), height = std::min(outputHeight, setup.height);
    // Nothing to draw counts as success, and nothing is allocated.
    if (width < 1 || height < 1)
        return kGpuRendered;
    if (!queue)
        queue = c->queue;
    if (!input) {
        // Never read: the kernel sees an empty source.
        input = output;
        // The output stands in so the kernel gets a non-null pointer, while zero sizes mark the
        // source as empty.
        inputPitch = inputWidth = inputHeight = 0;
    }

    // An empty list still takes 4 bytes on the device.
    static const float kNothing[1] = {0.0f};
    const void* host[3] = {setup.tri.empty() ? static_cast<const void*>(kNothing) : setup.tri.data(),
                           setup.binStart.data(),
                           setup.binList.empty() ? static_cast<const void*>(kNothing) : setup.binList.data()};
    // tri and binList never drop below 4 bytes, so an empty list still gets a buffer and a 4-byte
    // copy from kNothing; binStart is sized exactly.
    const size_t bytes[3] = {std::max<size_t>(setup.tri.size() * sizeof(float), 4),
                             setup.binStart.size() * sizeof(int32_t),
                             std::max<size_t>(setup.binList.size() * sizeof(int32_t), 4)};
    // Declared before the back-end call so the buffers are freed on every return, only after that
    // call has waited for the device.
    DeviceBuffers buffers(allocator);
    KernelArgs args{};
    void** targets[3] = {&args.tri, &args.binStart, &args.binList};
    for (int i = 0; i < 3; ++i)
        if (!(*targets[i] = buffers.Allocate(bytes[i])))
            return kGpuOutOfMemory;
    args.tilesX = setup.tilesX;
    args.src = input;
    args.srcPitch = inputPitch;
    args.srcWidth = inputWidth;
    args.srcHeight = inputHeight;
    args.dst = output;
    args.dstPitch = outputPitch;
    args.outWidth = width;
    args.outHeight = height;
    if (c->kind == kGpuCuda)
        return RenderCuda(*c, queue, args, host, bytes, width, height);
    if (c->kind == kGpuOpenCL)
        return RenderOpenCL(*c, queue, args, host, bytes, width, height);
    return kGpuFailed;
}

PF_Err SmartRenderGPU(PF_InData* in_data, PF_OutData*, PF_SmartRenderExtra* extra)
{
    if (!in_data || !extra || !extra->input || !extra->cb)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Only rigged frames with a runtime take this path; anything else is reported as damaged.
    const auto* record = static_cast<const PreRenderData*>(extra->input->pre_render_data);
    const auto* deviceData = static_cast<const GpuDeviceData*>(extra->input->gpu_data);
    if (!record || !deviceData || !deviceData->context || record->mode != kFrameRigged || !record->runtime)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Stays acquired until return, which the allocator made below relies on.
    DeviceSuite devices(in_data, kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
    if (!devices || !devices->GetDeviceInfo || !devices->GetGPUWorldData || !devices->AllocateDeviceMemory ||
        !devices->FreeDeviceMemory)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const A_u_long deviceIndex = extra->input->device_index;
    PF_GPUDeviceInfo info{};
    if (devices->GetDeviceInfo(in_data->effect_ref, deviceIndex, &info) != PF_Err_NONE)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    PF_EffectWorld* input = nullptr;
    bool checkedOut = false;
    // The input may come back null; checkin lives to the end of the function.
    if (const PF_Err err = CheckoutInputPixels(in_data, extra, *record, input, checkedOut))
        return err;
    const InputCheckin checkin{in_data, extra, checkedOut};

    PF_EffectWorld* output = nullptr;
    const PF_Err err = extra->cb->checkout_output ? extra->cb->checkout_output(in_data->effect_ref, &output)
                                                  : PF_Err_INVALID_CALLBACK;
    if (err != PF_Err_NONE)
        return err;
    if (!output || output->width <= 0 || output->height <= 0)
        return PF_Err_NONE;
    void* outputPixels = nullptr;
    if (devices->GetGPUWorldData(in_data->effect_ref, output, &outputPixels) != PF_Err_NONE || !outputPixels)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    void* inputPixels = nullptr;
    // An input without GPU data renders as having no input rather than failing.
    if (input && devices->GetGPUWorldData(in_data->effect_ref, input, &inputPixels) != PF_Err_NONE)
        inputPixels = nullptr;

    // The output's rectangle in result coordinates: resultRect's corner plus the output's size.
    const IRect outRect{record->resultRect.left, record->resultRect.top, record->resultRect.left + output->width,
                        record->resultRect.top + output->height};
    RasterSetup setup;
    BuildRasterSetup(*record->runtime, record->pose.vertices, record->toOutput, record->inputRect.left,
                     record->inputRect.top, outRect, record->overlapBehind ? kMovingPartsBehind : kMovingPartsInFront,
                     setup);
    // One pixel is four floats.
    constexpr int32_t kPixelBytes = 16;
    const DeviceAllocator allocator = HostDeviceAllocator(in_data, devices.get(), deviceIndex);
    const int r =
        RenderMeshGPU(deviceData->context, info.command_queuePV, setup, inputPixels,
                      inputPixels ? input->rowbytes / kPixelBytes : 0, inputPixels ? input->width : 0,
                      inputPixels ? input->height : 0, outputPixels, output->rowbytes / kPixelBytes, output->width,
                      output->height, allocator);
    if (r == kGpuRendered)
        return PF_Err_NONE;
    // Running out of memory does not switch the GPU off; every other failure calls NoteGpuFailure.
    if (r == kGpuOutOfMemory)
        return PF_Err_OUT_OF_MEMORY;
    NoteGpuFailure();
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// Every path returns PF_Err_NONE; a device is skipped when its framework is neither CUDA nor
// OpenCL, or once the GPU has failed.
PF_Err GpuDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra)
{
    if (!in_data || !extra || !extra->input || !extra->output)
        return PF_Err_NONE;
    DeviceSuite devices(in_data, kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
    if (!devices || !devices->GetDeviceInfo)
        return PF_Err_NONE;
    const A_u_long deviceIndex = extra->input->device_index;
    PF_GPUDeviceInfo info{};
    if (devices->GetDeviceInfo(in_data->effect_ref, deviceIndex, &info) != PF_Err_NONE)
        return PF_Err_NONE;
    const PF_GPU_Framework framework = extra->input->what_gpu;
    const int32_t kind = framework == PF_GPU_Framework_CUDA     ? kGpuCuda
                         : framework == PF_GPU_Framework_OPENCL ? kGpuOpenCL
                                                                : 0;
    if (kind == 0 || GpuHasFailed()) {
        Log("GPU device %u (framework %d): not used, the CPU renders", unsigned(deviceIndex), int(framework));
        return PF_Err_NONE;
    }
    std::string error;
    // DestroyGpuContext is the deleter, so the context is freed on any return until it is
    // released.
    std::unique_ptr<GpuContext, void (*)(GpuContext*)> context(
        CreateGpuContext(kind, info.contextPV, info.devicePV, info.command_queuePV, &error), &DestroyGpuContext);
    Log("GPU device %u (%s): %s", unsigned(deviceIndex), kind == kGpuCuda ? "CUDA" : "OpenCL",
        context ? "ready" : error.c_str());
    if (!context)
        return PF_Err_NONE;
    // The context is destroyed unless the host takes it.
    auto data = std::make_unique<GpuDeviceData>();
    // Released only after the GpuDeviceData exists, so a throwing make_unique still frees the
    // context.
    data->context = context.release();
    extra->output->gpu_data = data.release();
    // The GPU render flag is set only when a context was made.
    if (out_data)
        out_data->out_flags2 = PF_OutFlag2_SUPPORTS_GPU_RENDER_F32;
    return PF_Err_NONE;
}

PF_Err GpuDeviceSetdown(PF_InData*, PF_OutData*, PF_GPUDeviceSetdownExtra* extra)
{
    if (!extra || !extra->input || !extra->input->gpu_data)
        return PF_Err_NONE;
    // Frees the context and the GpuDeviceData that setup gave to the host.
    auto* data = static_cast<GpuDeviceData*>(extra->input->gpu_data);
    DestroyGpuContext(data->context);
    delete data;
    return PF_Err_NONE;
}

}  // namespace zub

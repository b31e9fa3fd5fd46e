// The stand-in host's GPU device: "PF GPU Device Suite" 1 over an OpenCL
// device of the system's runtime or over the stand-in CUDA driver, GPU
// worlds, the device commands and SMART_RENDER_GPU.
#include "testhost/nvcuda/nvcuda_standin.h"
#include "testhost/testhost.h"

#include "hostapi/gpu_drivers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zub::testhost {

namespace {

// The OpenCL entries a host needs, bound once per process.
struct HostOpenCL {
    // True only when the library loaded and all ten entries below resolved; gpuKind_ becomes 2
    // only after UseOpenCL has checked it, so the OpenCL calls further down use the pointers
    // without checking.
    bool bound = false;
    zcl_GetPlatformIDs_fn getPlatforms = nullptr;
    zcl_GetDeviceIDs_fn getDevices = nullptr;
    zcl_CreateContext_fn createContext = nullptr;
    zcl_CreateCommandQueue_fn createQueue = nullptr;
    zcl_CreateBuffer_fn createBuffer = nullptr;
    zcl_EnqueueWriteBuffer_fn write = nullptr;
    zcl_EnqueueReadBuffer_fn read = nullptr;
    zcl_ReleaseMemObject_fn releaseBuffer = nullptr;
    zcl_ReleaseCommandQueue_fn releaseQueue = nullptr;
    zcl_ReleaseContext_fn releaseContext = nullptr;
};

// Looks up an export in a library handle that is already loaded, giving null when it is absent on
// either platform.
void* Entry(void* lib, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
#else
    return dlsym(lib, name);
#endif
}

// call_once loads and binds at most once per process, even when the first calls race, so a failed
// load is never retried and every caller shares one record.
const HostOpenCL& OpenCL()
{
    static HostOpenCL cl;
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(_WIN32)
        // Only the system directory is searched for the runtime.
        void* lib = reinterpret_cast<void*>(LoadLibraryExA("OpenCL.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
#else
        void* lib = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
#endif
        // Without the library, bound stays false and every entry stays null.
        if (!lib)
            return;
        // Casts the looked-up address to the pointer type of the field it fills, and reports
        // whether the name was found.
        auto bind = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(Entry(lib, name));
            return f != nullptr;
        };
        // The && chain stops at the first missing entry, which leaves the later fields null and
        // bound false.
        cl.bound = bind(cl.getPlatforms, "clGetPlatformIDs") && bind(cl.getDevices, "clGetDeviceIDs") &&
                   bind(cl.createContext, "clCreateContext") && bind(cl.createQueue, "clCreateCommandQueue") &&
                   bind(cl.createBuffer, "clCreateBuffer") && bind(cl.write, "clEnqueueWriteBuffer") &&
                   bind(cl.read, "clEnqueueReadBuffer") && bind(cl.releaseBuffer, "clReleaseMemObject") &&
                   bind(cl.releaseQueue, "clReleaseCommandQueue") && bind(cl.releaseContext, "clReleaseContext");
    });
    return cl;
}

// The stand-in CUDA driver's test exports, from the nvcuda.dll in the process.
template <class F>
F Stub(const char* name)
{
#if defined(_WIN32)
    // Only an nvcuda.dll already in the process is consulted and none is loaded; off Windows every
    // lookup yields null, so the CUDA path cannot be offered there.
    HMODULE module = GetModuleHandleA("nvcuda.dll");
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
#else
    (void)name;
    return nullptr;
#endif
}

// What the suite's CUDA device is made of; the stand-in driver takes any
// non-null context and stream.
void* const kCudaContext = reinterpret_cast<void*>(uintptr_t(0xC0DA0001));
// Fixed non-null handles reported as the CUDA device's context and stream; Offer stores them in
// gpuDevice and nothing here dereferences them.
void* const kCudaStream = reinterpret_cast<void*>(uintptr_t(0xC0DA0002));

}  // namespace

// The suite's callbacks reach the host's private records here.
struct GpuAccess {
    // Allocates on device 0 by the kind Offer set; with no device offered (kind 0) it returns
    // null.
    static void* Allocate(Host& host, size_t bytes)
    {
        void* memory = nullptr;
        // Kind 2 is set by UseOpenCL, kind 1 by UseCudaStandIn.
        if (host.gpuKind_ == 2) {
            zcl_int err = 0;
            memory = OpenCL().createBuffer(static_cast<zcl_context>(host.gpuDevice.contextPV), ZCL_MEM_READ_WRITE,
                                           bytes, nullptr, &err);
            // A non-success code discards whatever handle came back, so callers see only null for
            // failure.
            if (err != ZCL_SUCCESS)
                memory = nullptr;
        } else if (host.gpuKind_ == 1) {
            // The driver returns a device address as an integer, which is carried as a void*, so a
            // zero address reads as failure.
            if (const auto alloc = Stub<ZubStubAllocFn>("zubStubAlloc"))
                memory = reinterpret_cast<void*>(uintptr_t(alloc(bytes)));
        }
        return memory;
    }
    // Kind 2 frees the OpenCL buffer; any other kind goes to the driver's free export when it is
    // present and does nothing otherwise.
    static void Release(Host& host, void* memory)
    {
        if (host.gpuKind_ == 2)
            OpenCL().releaseBuffer(static_cast<zcl_mem>(memory));
        else if (const auto free = Stub<ZubStubFreeFn>("zubStubFree"))
            free(zcu_deviceptr(reinterpret_cast<uintptr_t>(memory)));
    }
    // Blocking write of count bytes at offset 0, so bytes may be reused as soon as it returns; the
    // driver export reports success as 0, and a missing export counts as failure.
    static bool Write(Host& host, void* memory, const void* bytes, size_t count)
    {
        if (host.gpuKind_ == 2)
            return OpenCL().write(static_cast<zcl_queue>(host.gpuDevice.command_queuePV), static_cast<zcl_mem>(memory),
                                  ZCL_TRUE, 0, count, bytes, 0, nullptr, nullptr) == ZCL_SUCCESS;
        const auto write = Stub<ZubStubWriteFn>("zubStubWrite");
        return write && write(zcu_deviceptr(reinterpret_cast<uintptr_t>(memory)), bytes, count) == 0;
    }
    // Blocking read of count bytes from offset 0, with the same success rules as Write.
    static bool Read(Host& host, void* memory, void* bytes, size_t count)
    {
        if (host.gpuKind_ == 2)
            return OpenCL().read(static_cast<zcl_queue>(host.gpuDevice.command_queuePV), static_cast<zcl_mem>(memory),
                                 ZCL_TRUE, 0, count, bytes, 0, nullptr, nullptr) == ZCL_SUCCESS;
        const auto read = Stub<ZubStubReadFn>("zubStubRead");
        return read && read(zcu_deviceptr(reinterpret_cast<uintptr_t>(memory)), bytes, count) == 0;
    }

    // ---- "PF GPU Device Suite" 1 ----

    static PF_Err GetDeviceInfo(PF_ProgPtr effect_ref, A_u_long index, PF_GPUDeviceInfo* info)
    {
        // The host hands out its own address as the effect ref, so only the effect that the
        // current host is running is answered.
        Host* host = Host::Current();
        if (!host || reinterpret_cast<PF_ProgPtr>(host) != effect_ref || !info)
            return PF_Err_BAD_CALLBACK_PARAM;
        // A nonzero result from Enter ends the call with that error, after the arguments have
        // passed their checks.
        if (const PF_Err err = host->Enter("GetDeviceInfo"))
            return err;
        // Only device 0 exists, and info receives a copy of the record Offer filled.
        if (index != 0)
            return PF_Err_INVALID_INDEX;
        *info = host->gpuDevice;
        return PF_Err_NONE;
    }
    static PF_Err AllocateDeviceMemory(PF_ProgPtr effect_ref, A_u_long index, size_t bytes, void** memory)
    {
        Host* host = Host::Current();
        // Here a wrong index counts as a bad parameter rather than an invalid index as in
        // GetDeviceInfo.
        if (!host || reinterpret_cast<PF_ProgPtr>(host) != effect_ref || !memory || index != 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        *memory = nullptr;
        // The output was cleared first, so every failure from here on leaves the caller's pointer
        // null.
        if (const PF_Err err = host->Enter("AllocateDeviceMemory"))
            return err;
        void* made = Allocate(*host, bytes);
        // Null covers both a failed allocation and no device offered.
        if (!made)
            return PF_Err_OUT_OF_MEMORY;
        // Each buffer is recorded so FreeDeviceMemory can reject addresses it never handed out and
        // LiveDeviceBuffers can count those still outstanding.
        std::lock_guard lock(host->mutex_);
        host->deviceBuffers_.push_back(made);
        *memory = made;
        return PF_Err_NONE;
    }
    static PF_Err FreeDeviceMemory(PF_ProgPtr effect_ref, A_u_long index, void* memory)
    {
        Host* host = Host::Current();
        if (!host || reinterpret_cast<PF_ProgPtr>(host) != effect_ref || index != 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        host->Enter("FreeDeviceMemory");
        std::lock_guard lock(host->mutex_);
        auto& live = host->deviceBuffers_;
        // Linear search; a second free of the same address, or memory that belongs to a GPU world,
        // is not in the list.
        const auto it = std::find(live.begin(), live.end(), memory);
        if (it == live.end()) {
            // Such a free is counted and never reaches the driver.
            ++host->badDeviceFrees_;
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        // The entry is removed before the memory is released, both under the lock.
        live.erase(it);
        Release(*host, memory);
        return PF_Err_NONE;
    }
    static PF_Err GetGPUWorldData(PF_ProgPtr effect_ref, PF_EffectWorld* world, void** pixels)
    {
        Host* host = Host::Current();
        if (!host || reinterpret_cast<PF_ProgPtr>(host) != effect_ref || !world || !pixels)
            return PF_Err_BAD_CALLBACK_PARAM;
        if (const PF_Err err = host->Enter("GetGPUWorldData"))
            return err;
        std::lock_guard lock(host->mutex_);
        // Only worlds made by NewGpuWorld are found, matched by the world's address, so a copy of
        // a PF_EffectWorld does not match.
        for (auto& w : host->gpuWorlds_)
            if (&w.world == world) {
                *pixels = w.memory;
                return PF_Err_NONE;
            }
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    // Device 0 and the suite that offers it.
    static void Offer(Host& host, int32_t kind, PF_GPU_Framework framework, void* device, void* context, void* queue)
    {
        // The kind chosen here selects the branch taken in Allocate, Release, Write and Read.
        host.gpuKind_ = kind;
        // The whole record is zeroed first, so fields not set below never keep values from an
        // earlier offer.
        host.gpuDevice = PF_GPUDeviceInfo{};
        host.gpuDevice.device_framework = framework;
        host.gpuDevice.compatibleB = 1;
        host.gpuDevice.devicePV = device;
        host.gpuDevice.contextPV = context;
        host.gpuDevice.command_queuePV = queue;
        // Zero-initialised, then filled with the four static callbacks above and registered as
        // version 1 of the suite.
        PF_GPUDeviceSuite1 suite{};
        suite.GetDeviceInfo = &GetDeviceInfo;
        suite.AllocateDeviceMemory = &AllocateDeviceMemory;
        suite.FreeDeviceMemory = &FreeDeviceMemory;
        suite.GetGPUWorldData = &GetGPUWorldData;
        host.AddSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, suite);
    }
};

// At the first step that fails it returns false and, when why is non-null, puts the reason there;
// on success device 0 is offered as an OpenCL device.
bool Host::UseOpenCL(std::string* why)
{
    const HostOpenCL& cl = OpenCL();
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!cl.bound)
        return fail("no OpenCL runtime");
    // At most eight platforms are fetched, while count may report more, which is why the loop
    // takes the minimum.
    zcl_platform platforms[8];
    zcl_uint count = 0;
    if (cl.getPlatforms(8, platforms, &count) != ZCL_SUCCESS || count == 0)
        return fail("no OpenCL platform");
    zcl_device device = nullptr;
    // Takes one device of any type from the first platform that yields one; a failed call resets
    // device so the next platform is tried.
    for (zcl_uint p = 0; p < std::min<zcl_uint>(count, 8) && !device; ++p)
        if (cl.getDevices(platforms[p], ZCL_DEVICE_TYPE_ALL, 1, &device, nullptr) != ZCL_SUCCESS)
            device = nullptr;
    if (!device)
        return fail("no OpenCL device");
    zcl_int err = 0;
    // A null context or a non-success code both fail, and nothing created so far needs releasing.
    zcl_context context = cl.createContext(nullptr, 1, &device, nullptr, nullptr, &err);
    if (!context || err != ZCL_SUCCESS)
        return fail("no OpenCL context");
    // Default queue properties (0).
    zcl_queue queue = cl.createQueue(context, device, 0, &err);
    // The context is released here because Offer is not reached and nothing else would hold it.
    if (!queue || err != ZCL_SUCCESS) {
        cl.releaseContext(context);
        return fail("no OpenCL command queue");
    }
    GpuAccess::Offer(*this, 2, PF_GPU_Framework_OPENCL, device, context, queue);
    return true;
}

bool Host::UseCudaStandIn(std::string* why)
{
    // The presence of the alloc export is the test that the driver's DLL is in the process; the
    // other exports are looked up on each call.
    if (!Stub<ZubStubAllocFn>("zubStubAlloc")) {
        if (why)
            *why = "the stand-in nvcuda.dll is not loaded";
        return false;
    }
    // No device handle is given, and the context and stream are the fixed values above.
    GpuAccess::Offer(*this, 1, PF_GPU_Framework_CUDA, nullptr, kCudaContext, kCudaStream);
    return true;
}

// pitch is in pixels and each pixel is four floats, 16 bytes; pixels, when not empty, must hold
// width*height*4 floats packed row after row.
PF_EffectWorld* Host::NewGpuWorld(int32_t width, int32_t height, const std::vector<float>& pixels, int32_t pitch)
{
    // A pitch below width is raised to width so that rows never overlap.
    if (pitch < width)
        pitch = width;
    // Example: width 3, height 2 and pitch 4 give 4*2*16 = 128 bytes; a height of 0 still
    // allocates one row.
    const size_t bytes = size_t(pitch) * size_t(std::max(height, 1)) * 16;
    void* memory = GpuAccess::Allocate(*this, bytes);
    if (!memory)
        return nullptr;
    // Padding pixels are zero, and so is the whole buffer when pixels is empty.
    std::vector<float> padded(bytes / sizeof(float), 0.0f);
    // Row y is copied from float y*width*4 of the input to float y*pitch*4 of the buffer; with the
    // numbers above, row 1 lands at float 16 and floats 28..31 stay zero.
    for (int32_t y = 0; y < height && !pixels.empty(); ++y)
        std::copy_n(pixels.begin() + size_t(y) * size_t(width) * 4, size_t(width) * 4,
                    padded.begin() + size_t(y) * size_t(pitch) * 4);
    // Uploaded before the lock is taken, so the mutex is not held across the device call.
    GpuAccess::Write(*this, memory, padded.data(), bytes);
    std::lock_guard lock(mutex_);
    // The address of this world is the key that GetGPUWorldData and ReadGpuWorld look up later.
    GpuWorld& w = gpuWorlds_.emplace_back();
    w.memory = memory;
    w.world.width = width;
    w.world.height = height;
    // rowbytes carries the pitch, and ReadGpuWorld recovers it by dividing by 16.
    w.world.rowbytes = pitch * 16;
    w.world.extent_hint = {0, 0, width, height};
    w.world.pix_aspect_ratio = {1, 1};
    return &w.world;
}

// Returns width*height*4 floats with the pitch padding removed, or empty for a world not made here
// or a failed read.
std::vector<float> Host::ReadGpuWorld(const PF_EffectWorld* world)
{
    void* memory = nullptr;
    {
        // The lock is held only for the lookup, and the device read runs after it is released.
        std::lock_guard lock(mutex_);
        for (auto& w : gpuWorlds_)
            if (&w.world == world)
                memory = w.memory;
    }
    if (!memory)
        return {};
    const int32_t pitch = world->rowbytes / 16;
    // Reads the whole padded buffer at the size NewGpuWorld gave it, including the single row kept
    // for height 0.
    std::vector<float> padded(size_t(pitch) * size_t(std::max(world->height, 1)) * 4);
    if (!GpuAccess::Read(*this, memory, padded.data(), padded.size() * sizeof(float)))
        return {};
    std::vector<float> out;
    // Row y is floats y*pitch*4 up to y*pitch*4 + width*4; for pitch 4 and width 3, row 1 is
    // floats 16..27.
    for (int32_t y = 0; y < world->height; ++y)
        out.insert(out.end(), padded.begin() + size_t(y) * size_t(pitch) * 4,
                   padded.begin() + (size_t(y) * size_t(pitch) + size_t(world->width)) * 4);
    return out;
}

PF_Err Host::SetUpGpuDevice(PF_EffectMainPtr effectMain, PF_GPU_Framework framework)
{
    // Device index 0, the only device the suite offers.
    PF_GPUDeviceSetupInput input{framework, 0};
    // gpu_data starts null, so an effect that sets nothing leaves gpuData null.
    PF_GPUDeviceSetupOutput output{nullptr};
    PF_GPUDeviceSetupExtra extra{&input, &output};
    // Cleared first, so the flags seen afterwards are only those this command set.
    out_data.out_flags2 = 0;
    const PF_Err err = Run(effectMain, PF_Cmd_GPU_DEVICE_SETUP, &extra);
    // Kept even when the command fails, because SetDownGpuDevice and RenderGpu pass it back.
    gpuData = output.gpu_data;
    return err;
}

PF_Err Host::SetDownGpuDevice(PF_EffectMainPtr effectMain)
{
    // Hands back the gpu_data from setup together with the framework of the device that was
    // offered.
    PF_GPUDeviceSetdownInput input{gpuData, gpuDevice.device_framework, 0};
    PF_GPUDeviceSetdownExtra extra{&input};
    const PF_Err err = Run(effectMain, PF_Cmd_GPU_DEVICE_SETDOWN, &extra);
    // Cleared whatever the command returns, so a later render passes null.
    gpuData = nullptr;
    return err;
}

PF_Err Host::RenderGpu(PF_EffectMainPtr effectMain)
{
    // Takes the pre-render data and output request from the pre-render records and asks for a
    // 32-bit render on device 0 with the gpu_data from setup.
    renderInput.pre_render_data = preRenderOutput.pre_render_data;
    renderInput.output_request = preRenderInput.output_request;
    renderInput.bitdepth = 32;
    renderInput.gpu_data = gpuData;
    renderInput.what_gpu = gpuDevice.device_framework;
    renderInput.device_index = 0;
    PF_SmartRenderExtra extra{&renderInput, &renderCallbacks};
    // Set only while the command runs.
    gpuRendering_ = true;
    const PF_Err err = Run(effectMain, PF_Cmd_SMART_RENDER_GPU, &extra);
    gpuRendering_ = false;
    return err;
}

PF_Err Host::RenderGpuFrame(PF_EffectMainPtr effectMain)
{
    // The rectangle the effect asked for on checkout id 0; if several checkouts have that id the
    // last one wins, and with none the rectangle stays empty.
    PF_Rect need{0, 0, 0, 0};
    for (const LayerCheckout& c : LayerCheckouts())
        if (c.checkoutId == 0)
            need = c.request.rect;
    // Intersected with the input bounds; for example, need {0,0,100,50} and bounds {10,0,80,60}
    // give {10,0,80,50}.
    need = {std::max(need.left, input.bounds.left), std::max(need.top, input.bounds.top),
            std::min(need.right, input.bounds.right), std::min(need.bottom, input.bounds.bottom)};
    gpuInput = nullptr;
    // Without layer pixels, or with an empty intersection, gpuInput stays null.
    if (layerPixels && need.left < need.right && need.top < need.bottom) {
        std::vector<float> bgra;
        double argb[4];
        for (int32_t y = need.top; y < need.bottom; ++y)
            for (int32_t x = need.left; x < need.right; ++x) {
                // Get takes coordinates relative to the corner of the bounds, so with bounds.left
                // 10 pixel x 12 is read at 2.
                layerPixels->Get(x - input.bounds.left, y - input.bounds.top, argb);
                // The four channels in argb are reordered so the world holds them as argb[3],
                // argb[2], argb[1], argb[0].
                bgra.insert(bgra.end(), {float(argb[3]), float(argb[2]), float(argb[1]), float(argb[0])});
            }
        // Packed at the rectangle's own width, so this world's pitch equals its width.
        gpuInput = NewGpuWorld(need.right - need.left, need.bottom - need.top, bgra);
    }
    const PF_Rect& result = preRenderOutput.result_rect;
    // Sized to the pre-render result rectangle, with negative extents clamped to 0.
    gpuOutput = NewGpuWorld(std::max(result.right - result.left, 0), std::max(result.bottom - result.top, 0));
    return RenderGpu(effectMain);
}

// Each world's memory is released by the current kind, so this must run before the kind is reset;
// buffers the effect allocated through the suite are not touched.
void Host::FreeGpuWorlds()
{
    std::lock_guard lock(mutex_);
    for (auto& w : gpuWorlds_)
        GpuAccess::Release(*this, w.memory);
    gpuWorlds_.clear();
    // Cleared because they pointed into the worlds just removed.
    gpuInput = gpuOutput = nullptr;
}

// Counts the suite allocations not yet freed through FreeDeviceMemory.
int Host::LiveDeviceBuffers() const
{
    std::lock_guard lock(mutex_);
    return int(deviceBuffers_.size());
}

void Host::ReleaseGpu()
{
    // Worlds go first, while gpuKind_ still says how to release them.
    FreeGpuWorlds();
    if (gpuKind_ == 2) {
        const HostOpenCL& cl = OpenCL();
        // For OpenCL, buffers the effect allocated and never freed are released here together with
        // the queue and context made in UseOpenCL.
        for (void* memory : deviceBuffers_)
            cl.releaseBuffer(static_cast<zcl_mem>(memory));
        cl.releaseQueue(static_cast<zcl_queue>(gpuDevice.command_queuePV));
        cl.releaseContext(static_cast<zcl_context>(gpuDevice.contextPV));
    }
    // The list is emptied and the kind set to 0 in every case, so Allocate returns null until a
    // device is offered again.
    deviceBuffers_.clear();
    gpuKind_ = 0;
}

}  // namespace zub::testhost

// gpu.h: the GPU back end of the main plug-in: the mesh resampling kernel on
// the host's CUDA or OpenCL devices.
//
//   GPU_DEVICE_SETUP     GpuDeviceSetup makes one GpuContext per host device
//                        (the kernel built for it) and hands it to the host.
//   SMART_RENDER_GPU     SmartRenderGPU renders a rigged frame into the
//                        host's GPU worlds: RenderMeshGPU uploads the raster
//                        setup into buffers the host allocates and launches
//                        zub_render_bgra, one thread per output pixel.
//   GPU_DEVICE_SETDOWN   GpuDeviceSetdown destroys the context.
//
// The drivers are bound by name once per process: on Windows the
// "nvcuda.dll" or "OpenCL.dll" already loaded in the process, else the one
// in the system folder; natively libOpenCL.so.1 (the CUDA driver is looked
// for only on Windows). A GPU failure other than running out of device
// memory switches GPU rendering off for the rest of the process:
// GpuHasFailed() (process_state.h) then stays true, no pre-render offers the
// GPU and no new device context is made.
#pragma once

#include "render/raster_setup.h"

#include "hostapi/effect.h"
#include "hostapi/pf_suites.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace zub {

inline constexpr int32_t kGpuCuda = 1;
inline constexpr int32_t kGpuOpenCL = 2;

// RenderMeshGPU's results.
inline constexpr int kGpuRendered = 0;
inline constexpr int kGpuOutOfMemory = 1;
inline constexpr int kGpuFailed = 2;

// The kernel objects of one host device.
struct GpuContext {
    int32_t kind = 0;       // kGpuCuda or kGpuOpenCL
    std::mutex mutex;       // OpenCL: the kernel's arguments and its enqueue
    void* context = nullptr;  // the host's CUDA context or OpenCL context
    void* device = nullptr;   // the host's OpenCL device (kept for CUDA)
    void* queue = nullptr;    // the host's CUDA stream or OpenCL command queue
    void* program = nullptr;  // CUDA module or OpenCL program
    void* kernel = nullptr;   // CUDA function or OpenCL kernel zub_render_bgra
};

// What the host keeps for a device between setup and setdown.
struct GpuDeviceData {
    GpuContext* context = nullptr;
};

// Device memory through the host: allocate returns null when there is none.
struct DeviceAllocator {
    std::function<void*(size_t bytes)> allocate;
    std::function<void(void* memory)> free;
};

// Device memory of one host device through its "PF GPU Device Suite" (the
// suite must stay acquired while the allocator is used); empty functions
// without the suite or its memory entries.
DeviceAllocator HostDeviceAllocator(const PF_InData* in_data, const PF_GPUDeviceSuite1* suite, A_u_long deviceIndex);

// The device buffers of one render, handed back when it goes out of scope.
class DeviceBuffers {
public:
    explicit DeviceBuffers(const DeviceAllocator& allocator) : allocator_(allocator) {}
    DeviceBuffers(const DeviceBuffers&) = delete;
    DeviceBuffers& operator=(const DeviceBuffers&) = delete;
    ~DeviceBuffers();
    // A new buffer of `bytes`, null when the allocator has none.
    void* Allocate(size_t bytes);

private:
    const DeviceAllocator& allocator_;
    void* buffers_[3] = {};
    int count_ = 0;
};

// Whether every entry point was found; bound at most once per process.
bool BindCudaDriver();
bool BindOpenCL();

// The kernel for one device: a new context, or null with the reason in
// *errorText ("no GPU context", "CUDA driver not found", "OpenCL build
// failed: " and the compiler's log, ...).
GpuContext* CreateGpuContext(int32_t kind, void* context, void* device, void* queue, std::string* errorText);
// The same for OpenCL from another program text (for tests).
GpuContext* CreateOpenCLContext(void* context, void* device, void* queue, const char* text, size_t length,
                                std::string* errorText);
// Releases the kernel objects and frees the record; null is ignored.
void DestroyGpuContext(GpuContext* gpuContext);

// Renders the setup into `output` (float B, G, R, A, pitches in pixels):
// kGpuRendered, kGpuOutOfMemory when the allocator has no buffer, else
// kGpuFailed. queue null: the context's; input null: no input.
int RenderMeshGPU(GpuContext* gpuContext, void* queue, const RasterSetup& setup, void* input, int32_t inputPitch,
                  int32_t inputWidth, int32_t inputHeight, void* output, int32_t outputPitch, int32_t outputWidth,
                  int32_t outputHeight, const DeviceAllocator& allocator);

PF_Err SmartRenderGPU(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
// Both always answer 0; setup hands GPU data to the host only when the
// device's kernel was made.
PF_Err GpuDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra);
PF_Err GpuDeviceSetdown(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetdownExtra* extra);

}  // namespace zub

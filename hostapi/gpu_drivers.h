/* gpu_drivers.h: our declarations of the few GPU driver entry points the
 * plug-in and the stand-in host call, looked up by name at run time.
 *
 * OpenCL (1.2: "OpenCL.dll", natively libOpenCL.so.1) and the CUDA driver
 * interface ("nvcuda.dll"). Handles are opaque; numbers that the drivers fix
 * (results, query names, flags) carry the drivers' values. Written from what
 * the GPU back end needs, under names of our own so that a test may include
 * a driver's own header beside this one.
 */
#ifndef ZUB_HOSTAPI_GPU_DRIVERS_H
#define ZUB_HOSTAPI_GPU_DRIVERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
/* Declared as __stdcall on Windows so that calls through these pointer types use the same calling
   convention as the driver DLLs' exports; elsewhere the default convention is used. */
#define ZUB_GPU_CALL __stdcall
#else
#define ZUB_GPU_CALL
#endif

/* ---- OpenCL --------------------------------------------------------------- */

typedef int32_t zcl_int;
/* Fixed-width so that argument sizes match the driver's: zcl_bitfield is 64 bits even where a flag
   fits in 32. */
typedef uint32_t zcl_uint;
typedef uint64_t zcl_bitfield;
/* Incomplete struct pointers keep each handle kind a distinct type, so a device cannot be passed
   where a context is expected; they are never dereferenced. */
typedef struct zcl_platform_* zcl_platform;
typedef struct zcl_device_* zcl_device;
typedef struct zcl_context_* zcl_context;
typedef struct zcl_queue_* zcl_queue;
typedef struct zcl_program_* zcl_program;
typedef struct zcl_kernel_* zcl_kernel;
typedef struct zcl_mem_* zcl_mem;
typedef struct zcl_event_* zcl_event;

/* OpenCL results are zero on success and negative on failure; ZCL_TRUE is a boolean argument
   value, not a result. */
enum {
    ZCL_SUCCESS = 0,
    ZCL_MEM_OBJECT_ALLOCATION_FAILURE = -4,
    ZCL_OUT_OF_RESOURCES = -5,
    ZCL_OUT_OF_HOST_MEMORY = -6,
    ZCL_TRUE = 1
};
#define ZCL_DEVICE_TYPE_ALL ((zcl_bitfield)0xFFFFFFFF)
#define ZCL_DEVICE_SINGLE_FP_CONFIG 0x101B
/* A bit of the 64-bit mask that a ZCL_DEVICE_SINGLE_FP_CONFIG query of zcl_GetDeviceInfo writes,
   so that query needs a zcl_bitfield-sized buffer. */
#define ZCL_FP_CORRECTLY_ROUNDED_DIVIDE_SQRT ((zcl_bitfield)1 << 7)
#define ZCL_PROGRAM_BUILD_LOG 0x1183
#define ZCL_MEM_READ_WRITE ((zcl_bitfield)1 << 0)

/* The source is passed as a count of strings, an array of string pointers and an array of lengths
   (null when each string is zero-terminated); the error code comes back through the last argument. */
typedef zcl_program(ZUB_GPU_CALL* zcl_CreateProgramWithSource_fn)(zcl_context, zcl_uint, const char**, const size_t*,
                                                                  zcl_int*);
/* The build-completion callback type carries the same calling convention as the entry points. */
typedef zcl_int(ZUB_GPU_CALL* zcl_BuildProgram_fn)(zcl_program, zcl_uint, const zcl_device*, const char*,
                                                   void(ZUB_GPU_CALL*)(zcl_program, void*), void*);
/* Used in two passes: with size 0 and null data it reports the log's size through the last
   argument, then a second call fills a buffer of that size. */
typedef zcl_int(ZUB_GPU_CALL* zcl_GetProgramBuildInfo_fn)(zcl_program, zcl_device, zcl_uint, size_t, void*, size_t*);
typedef zcl_kernel(ZUB_GPU_CALL* zcl_CreateKernel_fn)(zcl_program, const char*, zcl_int*);
typedef zcl_int(ZUB_GPU_CALL* zcl_SetKernelArg_fn)(zcl_kernel, zcl_uint, size_t, const void*);
typedef zcl_int(ZUB_GPU_CALL* zcl_EnqueueWriteBuffer_fn)(zcl_queue, zcl_mem, zcl_uint, size_t, size_t, const void*,
                                                         zcl_uint, const zcl_event*, zcl_event*);
/* Arguments after the kernel: work dimensions, global offset, global sizes, local sizes, then the
   event wait list. */
typedef zcl_int(ZUB_GPU_CALL* zcl_EnqueueNDRangeKernel_fn)(zcl_queue, zcl_kernel, zcl_uint, const size_t*,
                                                           const size_t*, const size_t*, zcl_uint, const zcl_event*,
                                                           zcl_event*);
typedef zcl_int(ZUB_GPU_CALL* zcl_Finish_fn)(zcl_queue);
typedef zcl_int(ZUB_GPU_CALL* zcl_ReleaseKernel_fn)(zcl_kernel);
typedef zcl_int(ZUB_GPU_CALL* zcl_ReleaseProgram_fn)(zcl_program);
typedef zcl_int(ZUB_GPU_CALL* zcl_GetDeviceInfo_fn)(zcl_device, zcl_uint, size_t, void*, size_t*);
/* What a host (the stand-in) needs besides. */
typedef zcl_int(ZUB_GPU_CALL* zcl_GetPlatformIDs_fn)(zcl_uint, zcl_platform*, zcl_uint*);
typedef zcl_int(ZUB_GPU_CALL* zcl_GetDeviceIDs_fn)(zcl_platform, zcl_bitfield, zcl_uint, zcl_device*, zcl_uint*);
/* Context properties are an intptr_t array ending in zero. */
typedef zcl_context(ZUB_GPU_CALL* zcl_CreateContext_fn)(const intptr_t*, zcl_uint, const zcl_device*,
                                                        void(ZUB_GPU_CALL*)(const char*, const void*, size_t, void*),
                                                        void*, zcl_int*);
typedef zcl_queue(ZUB_GPU_CALL* zcl_CreateCommandQueue_fn)(zcl_context, zcl_device, zcl_bitfield, zcl_int*);
typedef zcl_mem(ZUB_GPU_CALL* zcl_CreateBuffer_fn)(zcl_context, zcl_bitfield, size_t, void*, zcl_int*);
typedef zcl_int(ZUB_GPU_CALL* zcl_EnqueueReadBuffer_fn)(zcl_queue, zcl_mem, zcl_uint, size_t, size_t, void*, zcl_uint,
                                                        const zcl_event*, zcl_event*);
typedef zcl_int(ZUB_GPU_CALL* zcl_ReleaseMemObject_fn)(zcl_mem);
typedef zcl_int(ZUB_GPU_CALL* zcl_ReleaseCommandQueue_fn)(zcl_queue);
typedef zcl_int(ZUB_GPU_CALL* zcl_ReleaseContext_fn)(zcl_context);

/* ---- CUDA driver interface ------------------------------------------------ */

typedef int32_t zcu_result;
typedef struct zcu_context_* zcu_context;
typedef struct zcu_module_* zcu_module;
typedef struct zcu_function_* zcu_function;
typedef struct zcu_stream_* zcu_stream;
/* A device address held as a 64-bit integer, not a host pointer. */
typedef unsigned long long zcu_deviceptr;

/* CUDA results are zero on success and positive on failure, the opposite sign convention to
   OpenCL's. */
enum {
    ZCU_SUCCESS = 0,
    ZCU_ERROR_INVALID_VALUE = 1,
    ZCU_ERROR_OUT_OF_MEMORY = 2,
    ZCU_ERROR_NOT_FOUND = 500,
    ZCU_ERROR_LAUNCH_FAILED = 719
};

typedef zcu_result(ZUB_GPU_CALL* zcu_CtxPushCurrent_fn)(zcu_context);
/* Writes out the context it popped; each push is matched by one pop on the same thread. */
typedef zcu_result(ZUB_GPU_CALL* zcu_CtxPopCurrent_fn)(zcu_context*);
typedef zcu_result(ZUB_GPU_CALL* zcu_ModuleLoadDataEx_fn)(zcu_module*, const void*, unsigned int, int*, void**);
typedef zcu_result(ZUB_GPU_CALL* zcu_ModuleGetFunction_fn)(zcu_function*, zcu_module, const char*);
typedef zcu_result(ZUB_GPU_CALL* zcu_ModuleUnload_fn)(zcu_module);
/* Grid x, y, z, block x, y, z, bytes of dynamic shared memory, the stream, the array of kernel
   argument pointers, and the extra array. */
typedef zcu_result(ZUB_GPU_CALL* zcu_LaunchKernel_fn)(zcu_function, unsigned int, unsigned int, unsigned int,
                                                      unsigned int, unsigned int, unsigned int, unsigned int,
                                                      zcu_stream, void**, void**);
/* Asynchronous on the stream: the host buffer must stay valid until zcu_StreamSynchronize returns. */
typedef zcu_result(ZUB_GPU_CALL* zcu_MemcpyHtoDAsync_fn)(zcu_deviceptr, const void*, size_t, zcu_stream);
typedef zcu_result(ZUB_GPU_CALL* zcu_StreamSynchronize_fn)(zcu_stream);

#ifdef __cplusplus
}
#endif

#endif /* ZUB_HOSTAPI_GPU_DRIVERS_H */

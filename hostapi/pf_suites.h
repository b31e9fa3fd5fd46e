/* pf_suites.h: the effect suites the plug-ins acquire through the basic suite.
 *
 * Each suite is a name, a version and a struct of function pointers. A host
 * may offer any subset of the suites and may leave any entry null; callers
 * check both. A suite is added here when the first plug-in code needs it,
 * and an entry is added at the end of its struct.
 */
#ifndef ZUB_HOSTAPI_PF_SUITES_H
#define ZUB_HOSTAPI_PF_SUITES_H

#include "hostapi/effect.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- "PF Handle Suite" 2: the handles of arbitrary parameters ------------- */

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2

typedef struct PF_HandleSuite2 {
    /* A new handle of size bytes (contents unspecified), or null. */
    PF_Handle (*host_new_handle)(A_u_longlong size);
    /* The block, or null when it cannot be locked. */
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    A_u_longlong (*host_get_handle_size)(PF_Handle h);
    /* Resizes *handle in place or moves it; the old bytes are kept up to the
     * smaller size. */
    PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle* handle);
} PF_HandleSuite2;

/* ---- "PF Param Utils Suite" 3: redisplaying parameters -------------------- */

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3

typedef struct PF_ParamUtilsSuite3 {
    /* Takes a copy of the parameter's definition with changed ui_flags (for
     * example PF_PUI_DISABLED) and shows it. */
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
} PF_ParamUtilsSuite3;

/* ---- "PF World Suite" 2: what a world holds ------------------------------ */

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2

/* Pixel formats, as four-character codes (the host's). */
typedef A_long PF_PixelFormat;
#define PF_PixelFormat_ARGB32 0x61653038  /* 'ae08': 8 bits per channel */
#define PF_PixelFormat_ARGB64 0x61653136  /* 'ae16': 16 bits per channel, 0 to 32768 */
#define PF_PixelFormat_ARGB128 0x61653332 /* 'ae32': 32-bit float channels */

typedef struct PF_WorldSuite2 {
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
} PF_WorldSuite2;

/* ---- "PF Iterate8 Suite" 1: work spread over the host's threads ---------- */

#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFIterate8SuiteVersion1 1

/* Called once for each i in 0 .. iterations - 1, possibly on several
 * threads at once; a non-zero result is passed back by iterate_generic. */
typedef PF_Err (*PF_IterateGenericFunc)(void* refcon, A_long thread_index, A_long i, A_long iterations);

typedef struct PF_Iterate8Suite1 {
    PF_Err (*iterate_generic)(A_long iterations, void* refcon, PF_IterateGenericFunc fn);
} PF_Iterate8Suite1;

/* ---- "PF GPU Device Suite" 1: the host's GPU devices and their memory ----- */

#define kPFGPUDeviceSuite "PF GPU Device Suite"
#define kPFGPUDeviceSuiteVersion1 1

/* One device as the host drives it: for CUDA a context and a stream, for
 * OpenCL a device, a context and a command queue. */
typedef struct PF_GPUDeviceInfo {
    PF_GPU_Framework device_framework;
    A_Boolean compatibleB;
    void* platformPV;
    void* devicePV;
    void* contextPV;
    void* command_queuePV;
} PF_GPUDeviceInfo;

typedef struct PF_GPUDeviceSuite1 {
    PF_Err (*GetDeviceInfo)(PF_ProgPtr effect_ref, A_u_long device_index, PF_GPUDeviceInfo* device_infoP);
    /* Device memory (a CUDA device pointer or an OpenCL buffer object). */
    PF_Err (*AllocateDeviceMemory)(PF_ProgPtr effect_ref, A_u_long device_index, size_t size_bytes, void** memoryPP);
    PF_Err (*FreeDeviceMemory)(PF_ProgPtr effect_ref, A_u_long device_index, void* memoryP);
    /* The device memory of a GPU world's pixels: float B, G, R, A, rowbytes
     * apart. */
    PF_Err (*GetGPUWorldData)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP, void** pixPP);
} PF_GPUDeviceSuite1;

#ifdef __cplusplus
}
#endif

#endif /* ZUB_HOSTAPI_PF_SUITES_H */

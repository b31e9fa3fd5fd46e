// nvcuda_standin.h: the test exports of the stand-in CUDA driver
// (testhost/nvcuda), a Windows DLL named nvcuda.dll that tests load by full
// path before the plug-in binds the driver.
//
// It offers the eight driver entries the plug-in uses, keeps "device memory"
// in host memory and checks every copy and launch against the allocations,
// records every call and the context push/pop depth, can fail the k-th call
// of any entry, and runs cuLaunchKernel on the CPU: zub_shade_bgra of
// render/zub_raster.h for every thread of exactly the grid and blocks given,
// from the twelve kernel parameters. Tests reach these exports through
// GetProcAddress. zubStubReset forgets the calls, faults, launch, bad
// accesses and push depth, not the memory. The call log names every call in order, a copy with its
// size ("cuMemcpyHtoDAsync_v2:64").
#pragma once

#include "hostapi/gpu_drivers.h"

#include <cstddef>
#include <cstdint>

// A result for zubStubFailCall: cuModuleGetFunction then succeeds without
// a function.
#define ZUB_STUB_SUCCEED_EMPTY 0x5EED

extern "C" {

// What the last cuLaunchKernel was given.
struct ZubStubLaunch {
    unsigned grid[3];
    unsigned block[3];
    unsigned sharedBytes;
    void* stream;
    zcu_deviceptr pointers[5];  // triangle records, bin starts, bin list, source, destination
    int32_t ints[7];            // tiles across, source pitch, width, height, destination pitch, width, height
};

using ZubStubResetFn = void (*)();
using ZubStubAllocFn = zcu_deviceptr (*)(size_t bytes);
using ZubStubFreeFn = int (*)(zcu_deviceptr memory);
using ZubStubWriteFn = int (*)(zcu_deviceptr memory, const void* bytes, size_t count);
using ZubStubReadFn = int (*)(zcu_deviceptr memory, void* bytes, size_t count);
using ZubStubCountFn = int (*)();
using ZubStubCallsFn = int (*)(const char* entry);
using ZubStubFailFn = void (*)(const char* entry, int k, zcu_result result);
using ZubStubLastLaunchFn = int (*)(ZubStubLaunch* out);
using ZubStubCallLogFn = const char* (*)();

}  // extern "C"

// CUDA entry of the mesh resampling kernel, compiled to PTX for sm_50 (PTX
// ISA 4.2, 64-bit addresses). One thread per output pixel, 16 x 16 blocks.
//
// Built by clang without the CUDA headers, so the thread indices come from
// its NVPTX built-ins; nvcc would use blockIdx and friends.
#include "render/zub_raster.h"

#if defined(__NVCC__)
#define ZUB_GLOBAL_X (int)(blockIdx.x * blockDim.x + threadIdx.x)
#define ZUB_GLOBAL_Y (int)(blockIdx.y * blockDim.y + threadIdx.y)
#define ZUB_KERNEL __global__
#else
#define ZUB_GLOBAL_X (__nvvm_read_ptx_sreg_ctaid_x() * __nvvm_read_ptx_sreg_ntid_x() + __nvvm_read_ptx_sreg_tid_x())
#define ZUB_GLOBAL_Y (__nvvm_read_ptx_sreg_ctaid_y() * __nvvm_read_ptx_sreg_ntid_y() + __nvvm_read_ptx_sreg_tid_y())
#define ZUB_KERNEL __attribute__((global))
#endif

extern "C" ZUB_KERNEL void zub_render_bgra(const float* tri, const int* binStart, const int* binList, int tilesX,
                                           const float* src, int srcPitch, int srcW, int srcH, float* dst,
                                           int dstPitch, int outW, int outH)
{
    int x = ZUB_GLOBAL_X;
    int y = ZUB_GLOBAL_Y;
    if (x >= outW || y >= outH)
        return;
    zub_shade_bgra(tri, binStart, binList, tilesX, src, srcPitch, srcW, srcH, dst, dstPitch, x, y);
}

/* OpenCL entry of the mesh resampling kernel; the OpenCL text is
 * "#pragma OPENCL FP_CONTRACT OFF", then zub_raster.h, then this file. One
 * work item per output pixel, in 16 x 16 groups. */
__kernel void zub_render_bgra(__global const float* tri, __global const int* binStart, __global const int* binList,
                              int tilesX, __global const float* src, int srcPitch, int srcW, int srcH,
                              __global float* dst, int dstPitch, int outW, int outH)
{
    int x = (int)get_global_id(0);
    int y = (int)get_global_id(1);
    if (x >= outW || y >= outH)
        return;
    zub_shade_bgra(tri, binStart, binList, tilesX, src, srcPitch, srcW, srcH, dst, dstPitch, x, y);
}

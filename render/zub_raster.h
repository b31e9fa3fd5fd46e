/* zub_raster.h: the mesh resampling kernel.
 *
 * One source, three compilers: the CPU build of the plug-in (C++), CUDA
 * compiled to PTX, and OpenCL C. It is written in the subset the three
 * share: no references, no overloading, no standard library, outputs through
 * pointers, and every buffer pointer marked ZUB_G. The OpenCL text is this
 * file behind "#pragma OPENCL FP_CONTRACT OFF"; every build keeps multiplies
 * and adds separate, so the three agree to the bit.
 *
 * The rule, per output pixel: test the triangles binned to the pixel's
 * 16 x 16 tile at the pixel centre; of those that cover it, the one with the
 * highest priority wins and the lowest index breaks ties. The winner's affine
 * map gives the rest position in the input, which is sampled bilinearly. Host
 * pixels have straight alpha, so each tap is weighted by its alpha
 * (premultiplied), and the sum is divided by the total alpha at the end: an
 * edge against transparent pixels keeps its colour instead of darkening.
 *
 * A triangle record is ZUB_TRI floats, in output-local pixel coordinates
 * (pixel (x, y) has its centre at (x + 0.5, y + 0.5)):
 *   0..2   l1 = [0] X + [1] Y + [2], the barycentric weight of vertex 1
 *   3..5   l2 = [3] X + [4] Y + [5], that of vertex 2 (l0 = 1 - l1 - l2)
 *   6..8   u  = [6] X + [7] Y + [8], the input texel column (centres at
 *          whole numbers)
 *   9..11  v  = [9] X + [10] Y + [11], the input texel row
 *   12     priority
 *   13..15 zero
 * Tile k's triangles are binList[binStart[k]] .. binList[binStart[k + 1] - 1],
 * ascending; tiles are numbered row by row, tilesX across.
 */
#ifndef ZUB_RASTER_H
#define ZUB_RASTER_H

#if defined(__OPENCL_VERSION__)
#define ZUB_G __global
#define ZUB_FN
#define ZUB_FLOOR floor
#define ZUB_I64 long
#elif defined(__CUDACC__) || defined(__CUDA__)
#define ZUB_G
#if defined(__NVCC__)
#define ZUB_FN static __device__ __forceinline__
#else
#define ZUB_FN static inline __attribute__((device, always_inline))
#endif
#define ZUB_FLOOR __builtin_floorf
#define ZUB_I64 long long
#else
#include <math.h>
#define ZUB_G
#define ZUB_FN static inline
#define ZUB_FLOOR floorf
#define ZUB_I64 long long
#endif

#define ZUB_TRI 16
#define ZUB_TILE 16
#define ZUB_EPS 1.0e-4f

/* Whole texel positions are kept inside [ZUB_TEXEL_LO, ZUB_TEXEL_HI] before
 * they become integers: converting a huge or NaN float is undefined, and
 * every tap of a clamped position lies outside any real image. */
#define ZUB_TEXEL_LO (-2.0f)
#define ZUB_TEXEL_HI 1.0e9f

/* The covering triangle of point (X, Y) among binList[b0 .. b1 - 1]: its
 * index, with the rest position written to *ru, *rv; -1 (and nothing
 * written) when none covers the point. */
ZUB_FN int zub_pick(ZUB_G const float* tri, ZUB_G const int* binList, int b0, int b1, float X, float Y,
                    float* ru, float* rv)
{
    int best = -1;
    float bestPriority = -3.0e38f;
    int k;
    for (k = b0; k < b1; ++k) {
        int t = binList[k];
        ZUB_G const float* T = tri + (ZUB_I64)t * ZUB_TRI;
        float l1 = T[0] * X + T[1] * Y + T[2];
        float l2 = T[3] * X + T[4] * Y + T[5];
        float l0 = 1.0f - l1 - l2;
        if (l0 >= -ZUB_EPS && l1 >= -ZUB_EPS && l2 >= -ZUB_EPS) {
            float p = T[12];
            if (p > bestPriority || (p == bestPriority && t < best)) {
                best = t;
                bestPriority = p;
            }
        }
    }
    if (best >= 0) {
        ZUB_G const float* B = tri + (ZUB_I64)best * ZUB_TRI;
        *ru = B[6] * X + B[7] * Y + B[8];
        *rv = B[9] * X + B[10] * Y + B[11];
    }
    return best;
}

/* Bilinear taps of rest position (u, v): texel (*x0, *y0) and its right,
 * lower and lower-right neighbours get w[0], w[1], w[2], w[3]. */
ZUB_FN void zub_bilinear(float u, float v, int* x0, int* y0, float* w)
{
    float fu = ZUB_FLOOR(u);
    float fv = ZUB_FLOOR(v);
    float ax = u - fu;
    float ay = v - fv;
    fu = fu >= ZUB_TEXEL_LO ? (fu <= ZUB_TEXEL_HI ? fu : ZUB_TEXEL_HI) : ZUB_TEXEL_LO;
    fv = fv >= ZUB_TEXEL_LO ? (fv <= ZUB_TEXEL_HI ? fv : ZUB_TEXEL_HI) : ZUB_TEXEL_LO;
    *x0 = (int)fu;
    *y0 = (int)fv;
    w[0] = (1.0f - ax) * (1.0f - ay);
    w[1] = ax * (1.0f - ay);
    w[2] = (1.0f - ax) * ay;
    w[3] = ax * ay;
}

/* Output pixel (x, y) of float B, G, R, A buffers (straight alpha, pitches
 * in pixels): transparent black where no triangle covers it or its taps
 * carry no alpha. */
ZUB_FN void zub_shade_bgra(ZUB_G const float* tri, ZUB_G const int* binStart, ZUB_G const int* binList, int tilesX,
                           ZUB_G const float* src, int srcPitch, int srcW, int srcH, ZUB_G float* dst, int dstPitch,
                           int x, int y)
{
    int tile = (y / ZUB_TILE) * tilesX + x / ZUB_TILE;
    float ru = 0.0f;
    float rv = 0.0f;
    float sb = 0.0f;
    float sg = 0.0f;
    float sr = 0.0f;
    float sa = 0.0f;
    int t = zub_pick(tri, binList, binStart[tile], binStart[tile + 1], (float)x + 0.5f, (float)y + 0.5f, &ru, &rv);
    ZUB_G float* out = dst + ((ZUB_I64)y * dstPitch + x) * 4;
    if (t >= 0) {
        int x0 = 0;
        int y0 = 0;
        float w[4];
        int k;
        zub_bilinear(ru, rv, &x0, &y0, w);
        for (k = 0; k < 4; ++k) {
            int sx = x0 + (k & 1);
            int sy = y0 + (k >> 1);
            if (sx >= 0 && sx < srcW && sy >= 0 && sy < srcH && w[k] > 0.0f) {
                ZUB_G const float* p = src + ((ZUB_I64)sy * srcPitch + sx) * 4;
                float a = p[3] * w[k];
                sb += p[0] * a;
                sg += p[1] * a;
                sr += p[2] * a;
                sa += a;
            }
        }
    }
    if (sa > 1.0e-7f) {
        float ia = 1.0f / sa;
        out[0] = sb * ia;
        out[1] = sg * ia;
        out[2] = sr * ia;
        out[3] = sa;
    } else {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        out[3] = 0.0f;
    }
}

#endif /* ZUB_RASTER_H */

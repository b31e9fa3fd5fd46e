#include "render/render_cpu.h"

#include "render/resample_band.h"
#include "render/resample_kernels.h"
#include "render/zub_raster.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// A setup that does not hold together (a default one, or one filled by hand)
// is drawn as if no triangle covered anything, never read out of range.
bool SetupIsUsable(const RasterSetup& s)
{
    if (s.width < 1 || s.height < 1)
        return false;
    if (s.tilesX != (int64_t(s.width) + kRasterTileSize - 1) / kRasterTileSize ||
        s.tilesY != (int64_t(s.height) + kRasterTileSize - 1) / kRasterTileSize)
        return false;
    if (s.binStart.size() != size_t(s.tilesX) * size_t(s.tilesY) + 1 || s.binStart[0] != 0)
        return false;
    for (size_t k = 1; k < s.binStart.size(); ++k)
        if (s.binStart[k] < s.binStart[k - 1])
            return false;
    if (size_t(s.binStart.back()) > s.binList.size())
        return false;
    const int64_t triangles = int64_t(s.tri.size() / kRasterTriangleFloats);
    for (int32_t t : s.binList)
        if (t < 0 || t >= std::max<int64_t>(triangles, 1))
            return false;
    // binList = {0} with no triangle at all is the empty list's filler.
    return triangles > 0 || s.binStart.back() == 0;
}

bool ImageIsUsable(const ImageRef& image)
{
    return image.pixels && image.width > 0 && image.height > 0 &&
           (image.bitsPerChannel == 8 || image.bitsPerChannel == 16 || image.bitsPerChannel == 32);
}

template <class S>
ResampleBand ScalarBandTo(int32_t dstBits)
{
    switch (dstBits) {
    case 8: return &ScalarBand<S, Depth8>;
    case 16: return &ScalarBand<S, Depth16>;
    default: return &ScalarBand<S, Depth32>;
    }
}

ResampleBand ScalarBandFor(int32_t srcBits, int32_t dstBits)
{
    switch (srcBits) {
    case 8: return ScalarBandTo<Depth8>(dstBits);
    case 16: return ScalarBandTo<Depth16>(dstBits);
    default: return ScalarBandTo<Depth32>(dstBits);
    }
}

// The AVX2 bands gather texels by 32-bit byte offsets from the source's
// first pixel.
bool AvxReachesSource(const ResampleJob& job, int32_t srcBits)
{
    constexpr int64_t kReach = int64_t(1) << 31;
    if (job.srcWidth == 0)
        return true;
    if (job.srcRowBytes <= -kReach || job.srcRowBytes >= kReach)
        return false;
    const int64_t rowBytes = job.srcRowBytes < 0 ? -job.srcRowBytes : job.srcRowBytes;
    return rowBytes * (job.srcHeight - 1) + int64_t(job.srcWidth) * 4 * (srcBits / 8) < kReach;
}

bool CpuHasAvx2()
{
#if defined(__x86_64__) || defined(_M_X64)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// Where a triangle stands against a block of pixel centres, allowing for
// the rounding of the float expressions zub_pick evaluates there.
enum class Coverage { None, Some, All };

// The float expressions l1 = T0 X + T1 Y + T2 (three roundings), the same
// for l2, then l0 = (1 - l1) - l2 (two more) stray from their exact values
// by less than 3.01 u S1, 3.01 u S2 and 5.1 u (1 + S1 + S2), with u = 2^-24
// and S the sum of the terms' magnitudes. Centres are exact floats (below
// 2^22), so the exact l at the block's corner centres bounds l over the
// whole block; 8 u (1 + S1 + S2) covers the float error with room for the
// double arithmetic here.
Coverage CoverageOver(const float* T, const double X[2], const double Y[2])
{
    const double a1 = T[0], b1 = T[1], c1 = T[2], a2 = T[3], b2 = T[4], c2 = T[5];
    const double s1 = std::fabs(a1) * X[1] + std::fabs(b1) * Y[1] + std::fabs(c1);
    const double s2 = std::fabs(a2) * X[1] + std::fabs(b2) * Y[1] + std::fabs(c2);
    if (!(s1 + s2 < 1e30))  // not finite, or float products could overflow
        return Coverage::Some;
    const double margin = 8.0 * 0x1p-24 * (1.0 + s1 + s2);
    const double eps = double(ZUB_EPS);
    // a x + b y + c over the block is least and greatest at its corners.
    struct Range {
        double lo, hi;
    };
    auto range = [&](double a, double b, double c) {
        const double ax0 = a * X[0], ax1 = a * X[1], by0 = b * Y[0], by1 = b * Y[1];
        return Range{c + std::min(ax0, ax1) + std::min(by0, by1), c + std::max(ax0, ax1) + std::max(by0, by1)};
    };
    const Range l[3] = {range(-a1 - a2, -b1 - b2, 1.0 - c1 - c2), range(a1, b1, c1), range(a2, b2, c2)};
    for (const Range& r : l)
        if (r.hi <= -eps - margin)
            return Coverage::None;
    for (const Range& r : l)
        if (!(r.lo >= -eps + margin))
            return Coverage::Some;
    return Coverage::All;
}

// zub_pick's order: a higher priority wins, then the lower index.
bool RanksAbove(float p, int32_t t, float q, int32_t s)
{
    return p > q || (p == q && t < s);
}

// zub_pick takes nothing whose priority is not above this.
constexpr float kSearchStart = -3.0e38f;

// Sources the vector bands take: far inside ZUB_TEXEL_HI.
constexpr int32_t kVectorSourceLimit = int32_t(1) << 29;

// Pixel centres x + 0.5 are exact floats well below this.
constexpr int32_t kExactCentres = int32_t(1) << 22;

} // namespace

TilePlan PlanTile(const ResampleJob& job, int32_t tile, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  int32_t* scratch)
{
    const int32_t b0 = job.binStart[tile], b1 = job.binStart[tile + 1];
    TilePlan plan;
    plan.list = job.binList + b0;
    plan.count = b1 - b0;
    if (plan.count > kPlanCapacity)
        return plan;
    // Beyond exact centres nothing is proven, but the list is still ranked.
    const bool provable = x1 < kExactCentres && y1 < kExactCentres;
    const double X[2] = {x0 + 0.5, x1 + 0.5}, Y[2] = {y0 + 0.5, y1 + 0.5};
    int32_t kept = 0, cover = -1;
    float coverPriority = 0.0f;
    for (int32_t k = b0; k < b1; ++k) {
        const int32_t t = job.binList[k];
        const float* T = job.tri + int64_t(t) * ZUB_TRI;
        const float p = T[12];
        if (!(p > kSearchStart))
            continue;
        const Coverage c = provable ? CoverageOver(T, X, Y) : Coverage::Some;
        if (c == Coverage::None)
            continue;
        scratch[kept++] = t;
        if (c == Coverage::All && (cover < 0 || RanksAbove(p, t, coverPriority, cover))) {
            cover = t;
            coverPriority = p;
        }
    }
    auto priority = [&](int32_t t) { return job.tri[int64_t(t) * ZUB_TRI + 12]; };
    if (cover >= 0) {
        // Below a triangle that covers every centre nothing is ever picked.
        int32_t n = 0;
        for (int32_t i = 0; i < kept; ++i)
            if (scratch[i] == cover || RanksAbove(priority(scratch[i]), scratch[i], coverPriority, cover))
                scratch[n++] = scratch[i];
        kept = n;
        if (kept == 1)
            plan.owner = cover;
    }
    // Best first: the search's winner is then the first that covers.
    for (int32_t i = 1; i < kept; ++i) {
        const int32_t t = scratch[i];
        int32_t j = i;
        for (; j > 0 && RanksAbove(priority(t), t, priority(scratch[j - 1]), scratch[j - 1]); --j)
            scratch[j] = scratch[j - 1];
        scratch[j] = t;
    }
    plan.list = scratch;
    plan.count = kept;
    return plan;
}

ResampleJob SetupJob(const RasterSetup& setup)
{
    ResampleJob job;
    job.tri = setup.tri.data();
    job.binStart = setup.binStart.data();
    job.binList = setup.binList.data();
    job.tilesX = setup.tilesX;
    job.setupWidth = setup.width;
    job.setupHeight = setup.height;
    return job;
}

bool ResampleKernelAvailable(ResampleKernel kernel)
{
    switch (kernel) {
    case ResampleKernel::Scalar: return true;
    case ResampleKernel::Sse2: return ResampleBandSse2(8, 8) != nullptr;
    case ResampleKernel::Avx2: return CpuHasAvx2();
    }
    return false;
}

void RenderMeshCPUWith(ResampleKernel kernel, const RasterSetup& setup, const ImageRef& source,
                       const ImageRef& destination, const ParallelFor& parallelFor)
{
    if (!ImageIsUsable(destination))
        return;
    const bool covered = SetupIsUsable(setup);
    const bool hasSource = ImageIsUsable(source);
    ResampleJob job = SetupJob(setup);
    job.columns = covered ? std::min(setup.width, destination.width) : 0;
    if (hasSource) {
        job.src = static_cast<const unsigned char*>(source.pixels);
        job.srcRowBytes = source.rowBytes;
        job.srcWidth = source.width;
        job.srcHeight = source.height;
    } else if (kernel != ResampleKernel::Scalar) {
        job.columns = 0;  // every pixel comes out transparent: the vector bands only clear
    }
    job.dst = static_cast<unsigned char*>(destination.pixels);
    job.dstRowBytes = destination.rowBytes;
    job.dstWidth = destination.width;
    job.dstHeight = destination.height;

    // Any depth pairs with any other; an empty source is never read.
    const int32_t srcBits = hasSource ? source.bitsPerChannel : destination.bitsPerChannel;
    const int32_t dstBits = destination.bitsPerChannel;
    if (kernel == ResampleKernel::Avx2 && !AvxReachesSource(job, srcBits))
        kernel = ResampleKernel::Sse2;
    // The vector bands rely on clamped texel positions lying outside the
    // source.
    if (job.srcWidth > kVectorSourceLimit || job.srcHeight > kVectorSourceLimit)
        kernel = ResampleKernel::Scalar;
    ResampleBand band = nullptr;
    switch (kernel) {
    case ResampleKernel::Avx2: band = ResampleBandAvx2(srcBits, dstBits); break;
    case ResampleKernel::Sse2: band = ResampleBandSse2(srcBits, dstBits); break;
    case ResampleKernel::Scalar: break;
    }
    if (!band)
        band = ScalarBandFor(srcBits, dstBits);

    const int32_t bands = int32_t((int64_t(destination.height) + kRasterTileSize - 1) / kRasterTileSize);
    const std::function<void(int32_t)> body = [&](int32_t k) { band(job, k); };
    if (parallelFor) {
        parallelFor(bands, body);
    } else {
        for (int32_t i = 0; i < bands; ++i)
            body(i);
    }
}

void RenderMeshCPU(const RasterSetup& setup, const ImageRef& source, const ImageRef& destination,
                   const ParallelFor& parallelFor)
{
    RenderMeshCPUWith(CpuHasAvx2() ? ResampleKernel::Avx2 : ResampleKernel::Sse2, setup, source, destination,
                      parallelFor);
}

void RenderMeshBGRA(const RasterSetup& setup, const float* src, int32_t srcPitch, int32_t srcWidth,
                    int32_t srcHeight, float* dst, int32_t dstPitch, const ParallelFor& parallelFor)
{
    if (!dst || !SetupIsUsable(setup))
        return;
    if (!src) {
        // As on the GPU: point at the output, with no texel to read.
        src = dst;
        srcPitch = srcWidth = srcHeight = 0;
    }
    const std::function<void(int32_t)> body = [&](int32_t y) {
        for (int32_t x = 0; x < setup.width; ++x)
            zub_shade_bgra(setup.tri.data(), setup.binStart.data(), setup.binList.data(), setup.tilesX, src,
                           srcPitch, srcWidth, srcHeight, dst, dstPitch, x, y);
    };
    if (parallelFor) {
        parallelFor(setup.height, body);
    } else {
        for (int32_t y = 0; y < setup.height; ++y)
            body(y);
    }
}

} // namespace zub

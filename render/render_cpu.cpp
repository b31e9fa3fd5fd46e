#include "render/render_cpu.h"

#include "render/zub_raster.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// Channel conversions of the three host depths. Stores clamp in float first:
// NaN and out-of-range values never reach an integer conversion.
// The 8-bit reads as a table of the very same products.
const std::array<float, 256> kByteToFloat = [] {
    std::array<float, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = float(c) * (1.0f / 255.0f);
    return table;
}();

struct Depth8 {
    using Channel = uint8_t;
    static float Read(Channel c) { return kByteToFloat[c]; }
    static Channel Write(float v)
    {
        const float s = v * 255.0f + 0.5f;
        return Channel(s >= 0.0f ? (s <= 255.0f ? s : 255.0f) : 0.0f);
    }
};

struct Depth16 {
    using Channel = uint16_t;
    static float Read(Channel c) { return float(c) * (1.0f / 32768.0f); }
    static Channel Write(float v)
    {
        const float s = v * 32768.0f + 0.5f;
        return Channel(s >= 0.0f ? (s <= 32768.0f ? s : 32768.0f) : 0.0f);
    }
};

struct Depth32 {
    using Channel = float;
    static float Read(Channel c) { return c; }
    static Channel Write(float v) { return v; }
};

template <class D>
typename D::Channel* RowOf(const ImageRef& image, int32_t y)
{
    return reinterpret_cast<typename D::Channel*>(static_cast<unsigned char*>(image.pixels) +
                                                  int64_t(y) * image.rowBytes);
}

// One band: output rows 16 k to 16 k + 15 of the destination.
template <class S, class D>
void RenderBand(const RasterSetup& setup, bool covered, const ImageRef& src, int32_t srcW, int32_t srcH,
                const ImageRef& dst, int32_t band)
{
    using DC = typename D::Channel;
    using SC = typename S::Channel;
    const int32_t yBegin = band * kRasterTileSize;
    // The last band of a destination close to 2^31 rows must not overflow.
    const int32_t yEnd = yBegin + std::min(kRasterTileSize, dst.height - yBegin);
    const int32_t columns = covered ? std::min(setup.width, dst.width) : 0;
    const float* tri = setup.tri.data();
    const int32_t* binList = setup.binList.data();
    for (int32_t y = yBegin; y < yEnd; ++y) {
        DC* out = RowOf<D>(dst, y);
        const int32_t drawn = y < setup.height ? columns : 0;
        const float Y = float(y) + 0.5f;
        const int32_t* tileStart = drawn > 0 ? setup.binStart.data() + size_t(band) * size_t(setup.tilesX) : nullptr;
        for (int32_t x = 0; x < drawn; ++x, out += 4) {
            const int32_t tile = x / kRasterTileSize;
            float ru = 0.0f, rv = 0.0f;
            const int t = zub_pick(tri, binList, tileStart[tile], tileStart[tile + 1], float(x) + 0.5f, Y, &ru, &rv);
            float sa = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
            if (t >= 0) {
                int x0 = 0, y0 = 0;
                float w[4];
                zub_bilinear(ru, rv, &x0, &y0, w);
                // Alpha-weighted taps, always in the order w[0] .. w[3].
                auto tap = [&](const SC* p, float weight) {
                    if (weight > 0.0f) {
                        const float a = weight * S::Read(p[0]);
                        sa += a;
                        sr += S::Read(p[1]) * a;
                        sg += S::Read(p[2]) * a;
                        sb += S::Read(p[3]) * a;
                    }
                };
                if (x0 >= 0 && y0 >= 0 && x0 < srcW - 1 && y0 < srcH - 1) {
                    // All four texels inside: no test per tap.
                    const SC* p = RowOf<S>(src, y0) + int64_t(x0) * 4;
                    const SC* q = RowOf<S>(src, y0 + 1) + int64_t(x0) * 4;
                    tap(p, w[0]);
                    tap(p + 4, w[1]);
                    tap(q, w[2]);
                    tap(q + 4, w[3]);
                } else {
                    for (int k = 0; k < 4; ++k) {
                        const int sx = x0 + (k & 1);
                        const int sy = y0 + (k >> 1);
                        if (sx >= 0 && sx < srcW && sy >= 0 && sy < srcH)
                            tap(RowOf<S>(src, sy) + int64_t(sx) * 4, w[k]);
                    }
                }
            }
            if (sa > 1.0e-7f) {
                const float ia = 1.0f / sa;
                out[0] = D::Write(sa);
                out[1] = D::Write(sr * ia);
                out[2] = D::Write(sg * ia);
                out[3] = D::Write(sb * ia);
            } else {
                out[0] = out[1] = out[2] = out[3] = DC(0);
            }
        }
        std::memset(out, 0, size_t(dst.width - drawn) * 4 * sizeof(DC));
    }
}

using BandFn = void (*)(const RasterSetup&, bool, const ImageRef&, int32_t, int32_t, const ImageRef&, int32_t);

template <class S>
BandFn PickBand(int32_t dstBits)
{
    switch (dstBits) {
    case 8: return &RenderBand<S, Depth8>;
    case 16: return &RenderBand<S, Depth16>;
    default: return &RenderBand<S, Depth32>;
    }
}

void Run(const ParallelFor& parallelFor, int32_t n, const std::function<void(int32_t)>& body)
{
    if (parallelFor) {
        parallelFor(n, body);
    } else {
        for (int32_t i = 0; i < n; ++i)
            body(i);
    }
}

} // namespace

void RenderMeshCPU(const RasterSetup& setup, const ImageRef& source, const ImageRef& destination,
                   const ParallelFor& parallelFor)
{
    if (!ImageIsUsable(destination))
        return;
    const bool covered = SetupIsUsable(setup);
    const bool hasSource = ImageIsUsable(source);
    const int32_t srcW = hasSource ? source.width : 0;
    const int32_t srcH = hasSource ? source.height : 0;
    // Any depth pairs with any other; an empty source is never read.
    const int32_t srcBits = hasSource ? source.bitsPerChannel : destination.bitsPerChannel;
    const BandFn band = srcBits == 8    ? PickBand<Depth8>(destination.bitsPerChannel)
                        : srcBits == 16 ? PickBand<Depth16>(destination.bitsPerChannel)
                                        : PickBand<Depth32>(destination.bitsPerChannel);
    const int32_t bands = int32_t((int64_t(destination.height) + kRasterTileSize - 1) / kRasterTileSize);
    Run(parallelFor, bands,
        [&](int32_t k) { band(setup, covered, source, srcW, srcH, destination, k); });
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
    Run(parallelFor, setup.height, [&](int32_t y) {
        for (int32_t x = 0; x < setup.width; ++x)
            zub_shade_bgra(setup.tri.data(), setup.binStart.data(), setup.binList.data(), setup.tilesX, src,
                           srcPitch, srcWidth, srcHeight, dst, dstPitch, x, y);
    });
}

} // namespace zub

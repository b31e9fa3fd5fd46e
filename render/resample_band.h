// resample_band.h: what the bands of the CPU resampler share (internal to
// render/; other folders use render/render_cpu.h).
//
// A band is one row of 16-pixel tiles of the destination. The scalar band
// is the reference: it runs zub_pick and zub_bilinear pixel by pixel. The
// vector bands (SSE2 and AVX2, one file each) put neighbouring pixels of a
// tile row in vector lanes and do, in every lane, the very float operations
// of the scalar band in the same order, so every band writes the same bytes.
// They skip or shorten the triangle search with a per-tile plan that is
// proven to pick what the search would pick (PlanTile), and fall back to
// ShadePixel for the pixels that do not fill a vector.
//
// The AVX2 file is compiled for AVX2, so whatever it includes must not make
// a shared out-of-line copy that plain code could end up calling: a band
// reads a ResampleJob of plain pointers, and the helpers below live in an
// anonymous namespace, one private copy in every file that includes them.
#pragma once

#include "render/zub_raster.h"

#include <cstdint>
#include <cstring>

namespace zub {

// One render call as plain pointers and sizes.
struct ResampleJob {
    const float* tri = nullptr;
    const int32_t* binStart = nullptr;
    const int32_t* binList = nullptr;
    int32_t tilesX = 0;
    int32_t setupWidth = 0;
    int32_t setupHeight = 0;
    int32_t columns = 0;  // columns drawn: min(setup, destination width); 0 when nothing can cover
    const unsigned char* src = nullptr;
    int64_t srcRowBytes = 0;
    int32_t srcWidth = 0;  // 0 x 0 when there is no source
    int32_t srcHeight = 0;
    unsigned char* dst = nullptr;
    int64_t dstRowBytes = 0;
    int32_t dstWidth = 0;
    int32_t dstHeight = 0;
};

// Renders band k (destination rows 16 k to 16 k + 15) of a job.
using ResampleBand = void (*)(const ResampleJob& job, int32_t band);

// The vector bands for a pair of depths (8, 16 or 32 bits per channel).
// The AVX2 ones may run only where the processor has AVX2, and need every
// byte offset of a source texel to fit 32 bits (AvxReachesSource).
ResampleBand ResampleBandSse2(int32_t srcBits, int32_t dstBits);
ResampleBand ResampleBandAvx2(int32_t srcBits, int32_t dstBits);

// How the pick can run over a block of pixel centres of one tile.
struct TilePlan {
    int32_t owner = -1;            // >= 0: this triangle is picked at every centre
    const int32_t* list = nullptr;  // otherwise: the candidates that can still be picked,
    int32_t count = 0;              // best ranked first (none: no centre is covered)
};

// Scratch room PlanTile needs; a bin with more candidates is not planned:
// its plan is the bin itself, as it stands, and count is above this.
inline constexpr int32_t kPlanCapacity = 96;

// The plan for tile `tile` over the centres of columns x0 to x1 and rows y0
// to y1 (inclusive), which must lie in the tile. Candidates that certainly
// miss every centre, that can never be picked (priority not above the
// search's start), or that rank below a triangle certainly covering every
// centre are dropped; when one triangle is left and it covers every centre,
// it owns the block. "Certainly" allows for the rounding of the float
// expressions zub_pick evaluates, so the plan never changes a pick. The
// rest are ranked as zub_pick ranks them (higher priority, then lower
// index), so that at each centre the first that covers it is the pick.
TilePlan PlanTile(const ResampleJob& job, int32_t tile, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  int32_t* scratch);

// Private to each file that includes this header (see the top).
namespace {

// Channel conversions of the three host depths. Stores clamp in float first:
// NaN and out-of-range values never reach an integer conversion.
struct Depth8 {
    using Channel = uint8_t;
    static float Read(Channel c) { return float(c) * (1.0f / 255.0f); }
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

// Which NaN an operation on NaNs gives depends on the order of its
// operands, which compilers choose freely for commutative ones; every NaN
// stored is this one, so the bytes written never depend on the build.
inline constexpr float kStoredNaN = __builtin_nanf("");

struct Depth32 {
    using Channel = float;
    static float Read(Channel c) { return c; }
    static Channel Write(float v) { return v == v ? v : kStoredNaN; }
};

template <class D>
typename D::Channel Load(const unsigned char* p)
{
    typename D::Channel c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

// One output pixel (x, y) the reference way: the full search, bilinear
// alpha-weighted taps, one division. `tileStart`: the band's first binStart
// entry; `out`: the pixel's four channels.
template <class S, class D>
void ShadePixel(const ResampleJob& job, const int32_t* tileStart, int32_t x, float Y, typename D::Channel* out)
{
    constexpr int64_t kTexel = 4 * sizeof(typename S::Channel);
    const int32_t tile = x / ZUB_TILE;
    float ru = 0.0f, rv = 0.0f;
    const int t = zub_pick(job.tri, job.binList, tileStart[tile], tileStart[tile + 1], float(x) + 0.5f, Y, &ru, &rv);
    float sa = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
    if (t >= 0) {
        int x0 = 0, y0 = 0;
        float w[4];
        zub_bilinear(ru, rv, &x0, &y0, w);
        // Alpha-weighted taps, always in the order w[0] .. w[3].
        for (int k = 0; k < 4; ++k) {
            const int sx = x0 + (k & 1);
            const int sy = y0 + (k >> 1);
            if (sx >= 0 && sx < job.srcWidth && sy >= 0 && sy < job.srcHeight && w[k] > 0.0f) {
                const unsigned char* p = job.src + int64_t(sy) * job.srcRowBytes + sx * kTexel;
                const float a = w[k] * S::Read(Load<S>(p));
                sa += a;
                sr += S::Read(Load<S>(p + kTexel / 4)) * a;
                sg += S::Read(Load<S>(p + kTexel / 2)) * a;
                sb += S::Read(Load<S>(p + 3 * kTexel / 4)) * a;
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
        out[0] = out[1] = out[2] = out[3] = typename D::Channel(0);
    }
}

template <class D>
typename D::Channel* DestinationRow(const ResampleJob& job, int32_t y)
{
    return reinterpret_cast<typename D::Channel*>(job.dst + int64_t(y) * job.dstRowBytes);
}

// The rows of band k: [*begin, *end) in the destination, of which the first
// *drawn reach into the setup; the rest are cleared.
inline void BandRows(const ResampleJob& job, int32_t band, int32_t* begin, int32_t* end, int32_t* drawn)
{
    *begin = band * ZUB_TILE;
    // The last band of a destination close to 2^31 rows must not overflow.
    const int32_t left = job.dstHeight - *begin;
    *end = *begin + (left < ZUB_TILE ? left : ZUB_TILE);
    const int32_t inSetup = job.setupHeight - *begin;
    *drawn = job.columns > 0 && inSetup > 0 ? (inSetup < *end - *begin ? inSetup : *end - *begin) : 0;
}

// Clears each row of a band beyond the columns drawn (all of a row below
// the setup).
template <class D>
void ClearBeyond(const ResampleJob& job, int32_t begin, int32_t end, int32_t drawnRows)
{
    for (int32_t y = begin; y < end; ++y) {
        const int32_t columns = y - begin < drawnRows ? job.columns : 0;
        std::memset(DestinationRow<D>(job, y) + int64_t(columns) * 4, 0,
                    size_t(job.dstWidth - columns) * 4 * sizeof(typename D::Channel));
    }
}

// The reference band.
template <class S, class D>
void ScalarBand(const ResampleJob& job, int32_t band)
{
    int32_t begin = 0, end = 0, drawn = 0;
    BandRows(job, band, &begin, &end, &drawn);
    const int32_t* tileStart = job.binStart + int64_t(band) * job.tilesX;
    for (int32_t y = begin; y < begin + drawn; ++y) {
        typename D::Channel* out = DestinationRow<D>(job, y);
        const float Y = float(y) + 0.5f;
        for (int32_t x = 0; x < job.columns; ++x)
            ShadePixel<S, D>(job, tileStart, x, Y, out + int64_t(x) * 4);
    }
    ClearBeyond<D>(job, begin, end, drawn);
}

} // namespace
} // namespace zub

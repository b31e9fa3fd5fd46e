// blend.h: the canvas's two blending rules and its pixel ranges, shared by
// the shapes, the images and the text of this folder (not a door: other
// folders include canvas.h).
#pragma once

#include <cmath>
#include <cstdint>

namespace zub::canvas_detail {

// 256/255 as the coverage weight's factor, written out so that every target
// rounds the same.
constexpr double kWeightScale = 1.003921568627451;

// The coverage blend: a straight-alpha colour 0xAABBGGRR at a coverage in
// [0, 1] over the premultiplied pixel. The weight g already carries the
// colour's alpha, so the result stays premultiplied.
inline void BlendCoverage(uint32_t& pixel, uint32_t colour, double coverage)
{
    const int32_t g = static_cast<int32_t>(double(colour >> 24) * coverage * kWeightScale + 0.5);
    if (g <= 0)
        return;
    const uint32_t w = g > 256 ? 256u : uint32_t(g);
    const uint32_t h = 256u - w;
    const uint32_t d = pixel;
    auto mix = [&](uint32_t src, uint32_t dst) {
        const uint32_t v = (src * w + dst * h + 128u) >> 8;
        return v > 254u ? 255u : v;
    };
    const uint32_t b = mix((colour >> 16) & 0xFFu, d & 0xFFu);
    const uint32_t gr = mix((colour >> 8) & 0xFFu, (d >> 8) & 0xFFu);
    const uint32_t r = mix(colour & 0xFFu, (d >> 16) & 0xFFu);
    const uint32_t a = mix(255u, d >> 24);
    pixel = a << 24 | r << 16 | gr << 8 | b;
}

// Premultiplied source-over, two channels at a time. A premultiplied source
// cannot carry into the next channel, so the sum needs no saturation.
inline uint32_t SourceOver(uint32_t src, uint32_t dst)
{
    const uint32_t a = src >> 24;
    if (a == 255u)
        return src;
    const uint32_t k = 256u - a - (a >> 7);
    const uint32_t rb = ((dst & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((dst >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u;
    return src + rb + ag;
}

// The 8-bit bilinear sample of four premultiplied texels (left top, right
// top, left bottom, right bottom) at weights fu, fv from 0 to 256, two
// channels a lane: red with blue, alpha with green.
inline uint32_t BilinearSample(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fu, uint32_t fv)
{
    constexpr uint32_t kLane = 0x00FF00FFu;
    const uint32_t iu = 256u - fu, iv = 256u - fv;
    const uint32_t rbTop = ((t00 & kLane) * iu + (t10 & kLane) * fu) >> 8 & kLane;
    const uint32_t agTop = ((t00 >> 8 & kLane) * iu + (t10 >> 8 & kLane) * fu) >> 8 & kLane;
    const uint32_t rbBottom = ((t01 & kLane) * iu + (t11 & kLane) * fu) >> 8 & kLane;
    const uint32_t agBottom = ((t01 >> 8 & kLane) * iu + (t11 >> 8 & kLane) * fu) >> 8 & kLane;
    const uint32_t rb = (rbTop * iv + rbBottom * fv) >> 8 & kLane;
    const uint32_t ag = (agTop * iv + agBottom * fv) & 0xFF00FF00u;
    return ag | rb;
}

// A premultiplied pixel scaled by e / 256 (e from 0 to 255).
inline uint32_t ScalePixel(uint32_t p, uint32_t e)
{
    return ((e * (p & 0x00FF00FFu)) >> 8 & 0x00FF00FFu) | ((e * (p >> 8 & 0x00FF00FFu)) & 0xFF00FF00u);
}

// The colour's channels as an opaque pixel, its alpha ignored.
inline uint32_t OpaquePixel(uint32_t colour)
{
    return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

// A half-open range of pixel indices.
struct Span {
    int32_t begin = 0;
    int32_t end = 0;
    bool Empty() const { return begin >= end; }
};

// [lo, hi) cut to [clipLo, clipHi) while still in double, so that huge or
// non-finite bounds never reach an integer conversion. lo and hi are whole
// numbers already (floor and ceil of the shape's extent).
inline Span CutSpan(double lo, double hi, int32_t clipLo, int32_t clipHi)
{
    if (lo < clipLo)
        lo = clipLo;
    if (hi > clipHi)
        hi = clipHi;
    if (!(lo < hi))  // also NaN
        return {};
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

inline double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

inline bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace zub::canvas_detail

/*
 * Draws the rig overlay straight into host output pixels. DrawRigOverlayOnPose maps the posed mesh
 * vertices and pins through the affine, then strokes each distinct mesh edge, then each chain's
 * segments, then a rimmed disc per pin, so later elements composite over earlier ones. Every
 * stroke and disc goes through DrawLineAA or DrawDiscAA, which scan a clamped pixel box, turn each
 * pixel centre's distance to the shape into a coverage in [0, 1] and pass it to BlendPixelOver.
 * BlendPixelOver reads one pixel as A, R, G, B doubles, applies straight-alpha over and writes it
 * back at the target's bit depth. No state is kept between calls.
 */
#include "render/rig_overlay.h"

#include "common/numeric.h"
#include "deform/rig_runtime.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zub {

namespace {

// ChainColour indexes this table by masking with kChainPaletteSize - 1, so its size has to stay a
// power of two for every entry to be reachable.
constexpr uint8_t kChainPalette[kChainPaletteSize][3] = {
    {255, 92, 72},   {64, 196, 255},  {255, 196, 48}, {120, 220, 110},
    {200, 120, 255}, {255, 140, 200}, {80, 230, 210}, {255, 150, 60},
};
// Used for all three channels of a one-pin (anchor) chain.
constexpr uint8_t kAnchorGrey = 236;

// Element styles: widths and radii in output pixels.
constexpr OverlayColour kMeshEdgeColour{1.0f, 0.86f, 0.25f};
constexpr double kMeshEdgeWidth = 1.0;
constexpr double kMeshEdgeOpacity = 0.55;
constexpr double kChainWidth = 2.0;
constexpr double kChainOpacity = 0.9;
constexpr OverlayColour kRimColour{1.0f, 1.0f, 1.0f};
constexpr double kRimOpacity = 0.95;
// Root pins get the larger discs. Each rim disc is drawn under its centre disc, which leaves a
// white ring 1.2 pixels wide for both roots and other pins.
constexpr double kRootRimRadius = 6.7;
constexpr double kPinRimRadius = 5.2;
constexpr double kRootCentreRadius = 5.5;
constexpr double kPinCentreRadius = 4.0;
constexpr double kCentreOpacity = 1.0;

// Rejects null pixels, empty sizes and depths other than 8, 16 or 32. Each drawing entry checks
// this first, so the pixel helpers below can assume a valid depth.
bool TargetIsUsable(const ImageRef& t)
{
    return t.pixels && t.width > 0 && t.height > 0 &&
           (t.bitsPerChannel == 8 || t.bitsPerChannel == 16 || t.bitsPerChannel == 32);
}

// The pixels first..last (inclusive) of [0, size) between two floating
// bounds; clamped as doubles, so NaN or huge bounds give an empty or a whole
// range, never an undefined conversion.
bool PixelRange(double lo, double hi, int32_t size, int32_t& first, int32_t& last)
{
    // Example: lo -3.2, hi 4.1 and size 10 give first 0 and last 5. A box wholly left of the
    // image, such as -20..-15, gives last -1 below first, so the call returns false.
    first = int32_t(Clamp(std::floor(lo), 0.0, double(size)));
    last = int32_t(Clamp(std::ceil(hi), -1.0, double(size) - 1.0));
    return first <= last;
}

template <class Channel>
Channel* PixelAt(const ImageRef& t, int32_t x, int32_t y)
{
    // rowBytes is a byte stride, so the row offset is added to a byte pointer before the cast.
    // Each pixel holds four channels, hence x * 4. The 64-bit products keep a large y * rowBytes
    // from overflowing int32.
    return reinterpret_cast<Channel*>(static_cast<unsigned char*>(t.pixels) + int64_t(y) * t.rowBytes) +
           int64_t(x) * 4;
}

void ReadPixel(const ImageRef& t, int32_t x, int32_t y, double argb[4])
{
    // Channel 0 is alpha, followed by red, green and blue. 16-bit channels treat 32768 as 1.0, and
    // float channels are read unscaled.
    for (int k = 0; k < 4; ++k) {
        switch (t.bitsPerChannel) {
        case 8: argb[k] = PixelAt<uint8_t>(t, x, y)[k] / 255.0; break;
        case 16: argb[k] = PixelAt<uint16_t>(t, x, y)[k] * (1.0 / 32768.0); break;
        default: argb[k] = PixelAt<float>(t, x, y)[k]; break;
        }
    }
}

void WritePixel(const ImageRef& t, int32_t x, int32_t y, const double argb[4])
{
    for (int k = 0; k < 4; ++k) {
        switch (t.bitsPerChannel) {
        // Integer depths round half up and clamp to the channel's range, so 0.2 at 8 bits gives
        // 51.5, stored as 51. Float channels are stored without clamping.
        case 8: PixelAt<uint8_t>(t, x, y)[k] = uint8_t(Clamp(argb[k] * 255.0 + 0.5, 0.0, 255.0)); break;
        case 16: PixelAt<uint16_t>(t, x, y)[k] = uint16_t(Clamp(argb[k] * 32768.0 + 0.5, 0.0, 32768.0)); break;
        default: PixelAt<float>(t, x, y)[k] = float(argb[k]); break;
        }
    }
}

} // namespace

void ChainColour(int32_t chain, bool anchor, uint8_t out[3])
{
    if (anchor) {
        out[0] = out[1] = out[2] = kAnchorGrey;
        return;
    }
    // Zero and negative indices use entry 0. Other indices wrap by masking, so chain 9 gets entry
    // 1 and INT32_MAX gets entry 7.
    const uint8_t* entry = kChainPalette[chain <= 0 ? 0 : chain & (kChainPaletteSize - 1)];
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
}

void BlendPixelOver(const ImageRef& target, int32_t x, int32_t y, OverlayColour colour, double coverage)
{
    // The negated comparison also rejects a NaN coverage, since NaN fails coverage > 0.0.
    if (!TargetIsUsable(target) || x < 0 || y < 0 || x >= target.width || y >= target.height || !(coverage > 0.0))
        return;
    double p[4];
    ReadPixel(target, x, y, p);
    // Straight-alpha "over": out = src s + dst da (1 - s), colours divided by
    // the resulting alpha again.
    const double s = std::min(coverage, 1.0);
    // Example: for opaque black under coverage 0.25, keep is 0.75, outA is 1 and red is 0.2 · 0.25
    // = 0.05. Over a transparent pixel keep is 0, so the overlay colour is stored exactly.
    const double da = Clamp(p[0], 0.0, 1.0);
    const double keep = da * (1.0 - s);
    const double outA = keep + s;
    double out[4] = {outA, 0.0, 0.0, 0.0};
    if (outA > 0.0) {
        out[1] = (colour.r * s + p[1] * keep) / outA;
        out[2] = (colour.g * s + p[2] * keep) / outA;
        out[3] = (colour.b * s + p[3] * keep) / outA;
    }
    WritePixel(target, x, y, out);
}

void DrawLineAA(const ImageRef& target, double x0, double y0, double x1, double y1, double width,
                OverlayColour colour, double opacity)
{
    if (!TargetIsUsable(target))
        return;
    // h is the half width plus half a pixel, so coverage falls from 1 at distance h - 1 to 0 at
    // distance h. A width-2 line gives 0.5 at distance 1. The box is grown by h so that no pixel
    // with coverage is missed.
    const double h = width / 2.0 + 0.5;
    int32_t i0, i1, j0, j1;
    if (!PixelRange(std::min(x0, x1) - h, std::max(x0, x1) + h, target.width, i0, i1) ||
        !PixelRange(std::min(y0, y1) - h, std::max(y0, y1) + h, target.height, j0, j1))
        return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    for (int32_t j = j0; j <= j1; ++j) {
        for (int32_t i = i0; i <= i1; ++i) {
            // Distance from the pixel centre to the nearest point of the segment.
            const double qx = i + 0.5 - x0, qy = j + 0.5 - y0;
            // Projecting onto the segment and clamping t to [0, 1] measures the distance to the
            // nearer end beyond either end, which gives round caps. A zero-length segment uses t
            // 0, which draws a disc of radius width / 2.
            const double t = length2 > 0.0 ? Clamp((qx * dx + qy * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = qx - t * dx, ey = qy - t * dy;
            const double coverage = Clamp(h - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
            // Each pixel is blended once per call, so a stroke's own overlaps never build up
            // alpha.
            if (coverage > 0.0)
                BlendPixelOver(target, i, j, colour, coverage * opacity);
        }
    }
}

void DrawDiscAA(const ImageRef& target, double cx, double cy, double radius, OverlayColour colour, double opacity)
{
    if (!TargetIsUsable(target))
        return;
    int32_t i0, i1, j0, j1;
    if (!PixelRange(cx - radius - 1.0, cx + radius + 1.0, target.width, i0, i1) ||
        !PixelRange(cy - radius - 1.0, cy + radius + 1.0, target.height, j0, j1))
        return;
    for (int32_t j = j0; j <= j1; ++j) {
        for (int32_t i = i0; i <= i1; ++i) {
            const double ex = i + 0.5 - cx, ey = j + 0.5 - cy;
            // This uses the same ramp as DrawLineAA: full coverage within radius - 0.5 and none
            // beyond radius + 0.5. The box margin of 1 covers that extra half pixel.
            const double coverage = Clamp(radius + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
            if (coverage > 0.0)
                BlendPixelOver(target, i, j, colour, coverage * opacity);
        }
    }
}

void DrawRigOverlayOnPose(const Rig& rig, std::span<const double> vertices, std::span<const Vec2> pins,
                          const Affine2& m, int32_t left, int32_t top, const ImageRef& target)
{
    // vertices holds x, y pairs, so its size must be even and equal to the rig's, and pins must
    // hold exactly one point per rig pin.
    if (!TargetIsUsable(target) || vertices.size() != rig.vertices.size() || rig.vertices.size() % 2 != 0 ||
        pins.size() != rig.pins.size())
        return;
    auto map = [&](double x, double y) {
        // Applies the layer-to-output affine, then subtracts the target's origin to give
        // target-local pixels.
        return Vec2{m.a * x + m.b * y + m.c - left, m.d * x + m.e * y + m.f - top};
    };

    // Each undirected edge once, so an edge two triangles share is not drawn
    // twice over itself.
    const size_t vertexCount = vertices.size() / 2;
    std::vector<std::pair<int32_t, int32_t>> edges;
    edges.reserve(rig.triangles.size());
    // triangles holds flat index triples. A trailing incomplete triple is skipped, and any edge
    // with an out-of-range index is dropped.
    for (size_t t = 0; t + 2 < rig.triangles.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const int32_t a = rig.triangles[t + k], b = rig.triangles[t + (k + 1) % 3];
            if (a < 0 || b < 0 || size_t(a) >= vertexCount || size_t(b) >= vertexCount)
                continue;
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    // Sorting the (min, max) pairs lets unique drop each duplicate edge. A shared edge then keeps
    // opacity 0.55 instead of being drawn twice over itself.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (const auto& [a, b] : edges) {
        const Vec2 p = map(vertices[2 * size_t(a)], vertices[2 * size_t(a) + 1]);
        const Vec2 q = map(vertices[2 * size_t(b)], vertices[2 * size_t(b) + 1]);
        DrawLineAA(target, p.x, p.y, q.x, q.y, kMeshEdgeWidth, kMeshEdgeColour, kMeshEdgeOpacity);
    }

    for (size_t c = 0; c < rig.chains.size(); ++c) {
        const RigChain& chain = rig.chains[c];
        // Skips chains whose pin range falls outside pins. The sum is taken in 64 bits so that a
        // large firstPin plus pinCount cannot overflow.
        if (chain.firstPin < 0 || chain.pinCount < 1 || int64_t(chain.firstPin) + chain.pinCount > int64_t(pins.size()))
            continue;
        uint8_t rgb[3];
        // A one-pin chain is an anchor and is drawn grey, and the segment loop below does not run
        // for it.
        ChainColour(int32_t(c), chain.pinCount == 1, rgb);
        const OverlayColour colour{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
        // Segments join consecutive pins and are drawn before any disc of this chain, so the discs
        // sit on top.
        for (int32_t k = 1; k < chain.pinCount; ++k) {
            const Vec2 p = map(pins[size_t(chain.firstPin + k - 1)].x, pins[size_t(chain.firstPin + k - 1)].y);
            const Vec2 q = map(pins[size_t(chain.firstPin + k)].x, pins[size_t(chain.firstPin + k)].y);
            DrawLineAA(target, p.x, p.y, q.x, q.y, kChainWidth, colour, kChainOpacity);
        }
        for (int32_t k = 0; k < chain.pinCount; ++k) {
            const Vec2 p = map(pins[size_t(chain.firstPin + k)].x, pins[size_t(chain.firstPin + k)].y);
            DrawDiscAA(target, p.x, p.y, k == 0 ? kRootRimRadius : kPinRimRadius, kRimColour, kRimOpacity);
            DrawDiscAA(target, p.x, p.y, k == 0 ? kRootCentreRadius : kPinCentreRadius, colour, kCentreOpacity);
        }
    }
}

void DrawRigOverlay(const RigRuntime& runtime, const MeshPose& pose, const Affine2& toOutput, int32_t left,
                    int32_t top, const ImageRef& target)
{
    // Forwards the runtime's rig and the pose's arrays, so both entry points produce identical
    // pixels.
    DrawRigOverlayOnPose(runtime.rig, pose.vertices, pose.pins, toOutput, left, top, target);
}

} // namespace zub

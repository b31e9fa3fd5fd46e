// The canvas's images: premultiplying the host's pixels, the scaled blit,
// the textured triangles and the rectangle copy.
#include "canvas/canvas.h"

#include "canvas/blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zub {

using namespace canvas_detail;

namespace {

// Texel coordinates of DrawImageMesh run this far ahead, so that the
// fixed-point values of every texel a triangle may touch stay positive.
constexpr int32_t kTexelLead = 4096;
constexpr double kTexelWindow = 32000.0;
constexpr double kFixedOne = 4294967296.0;  // 2^32: 32 fraction bits
// The edges of a textured row must lie within this many pixels of the origin.
constexpr double kMeshReach = 1000000.0;

// Texel index of a source coordinate for the nearest sample, or -1.
int32_t NearestIndex(double s, int32_t size)
{
    const double k = std::floor(s + 0.5);
    return k >= 0.0 && k < size ? int32_t(k) : -1;
}

struct BilinearIndex {
    int32_t first = -1;   // m, or -1 outside the image
    int32_t second = -1;  // m + 1, or -1 outside
    uint32_t weight = 0;  // of the second, 0 to 256
};

BilinearIndex BilinearIndexOf(double s, int32_t size)
{
    BilinearIndex index;
    // A scale so small that its reciprocal overflows puts the source
    // coordinate at an infinity (or NaN), which names no texel and no weight.
    if (!std::isfinite(s))
        return index;
    const double m = std::floor(s);
    index.first = m >= 0.0 && m < size ? int32_t(m) : -1;
    index.second = m + 1.0 >= 0.0 && m + 1.0 < size ? int32_t(m + 1.0) : -1;
    index.weight = uint32_t(std::clamp(std::trunc((s - m) * 256.0 + 0.5), 0.0, 256.0));
    return index;
}

uint32_t* RowPixels(Canvas& canvas, int32_t j)
{
    return canvas.pixels + size_t(j) * size_t(canvas.width);
}

const uint32_t* SourceRow(const uint32_t* image, int32_t row, int32_t pitch)
{
    return image + int64_t(row) * int64_t(pitch);
}

// The parts of a textured row: its fixed-point start and step and where the
// coordinates leave the texture's window for good.
struct TexelWalk {
    int64_t u = 0, v = 0;
    int64_t du = 0, dv = 0;
    int64_t uEnd = 0, vEnd = 0;  // past these no texel of the texture is reached

    // True when nothing further along the row can sample the texture.
    bool Done() const
    {
        return (u < 0 && du <= 0) || (v < 0 && dv <= 0) || (u >= uEnd && du >= 0) || (v >= vEnd && dv >= 0);
    }
};

struct Vertex {
    double x, y;
    double u, v;
};

}  // namespace

void PremultiplyImage(const uint8_t* source, int width, int height, int rowBytes, std::vector<uint32_t>& out)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    out.assign(size_t(width) * size_t(height), 0u);
    if (!source)
        return;
    // c x a / 255 exactly rounded, in integers (no ties occur).
    auto scale = [](uint32_t c, uint32_t a) {
        const uint32_t p = c * a;
        return (p + ((p + 128u) >> 8) + 128u) >> 8;
    };
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = source + int64_t(r) * int64_t(rowBytes);
        uint32_t* dst = out.data() + size_t(r) * size_t(width);
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t* p = row + 4 * size_t(i);
            const uint32_t a = p[0];
            if (a == 0)
                continue;
            dst[i] = a << 24 | scale(p[1], a) << 16 | scale(p[2], a) << 8 | scale(p[3], a);
        }
    }
}

void Canvas::DrawImage(const uint32_t* image, int imageWidth, int imageHeight, int pitch, double scale, double x,
                       double y, bool nearest, double opacity)
{
    if (!pixels || !image || imageWidth < 1 || imageHeight < 1 || !std::isfinite(scale) || !(scale > 0.0) ||
        !std::isfinite(x) || !std::isfinite(y))
        return;
    const IRect clip = CurrentClip();
    const Span cols = CutSpan(std::floor(x), std::ceil(x + imageWidth * scale), clip.left, clip.right);
    const Span rows = CutSpan(std::floor(y), std::ceil(y + imageHeight * scale), clip.top, clip.bottom);
    if (cols.Empty() || rows.Empty())
        return;
    const uint32_t e = std::isnan(opacity) ? 0u : uint32_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 256.0));
    if (e == 0)
        return;
    const double inv = 1.0 / scale;
    auto sourceX = [&](int32_t c) { return (c + 0.5 - x) * inv - 0.5; };
    auto sourceY = [&](int32_t r) { return (r + 0.5 - y) * inv - 0.5; };
    const size_t n = size_t(cols.end - cols.begin);

    if (nearest) {
        std::vector<int32_t> index(n);
        for (size_t k = 0; k < n; ++k)
            index[k] = NearestIndex(sourceX(cols.begin + int32_t(k)), imageWidth);
        for (int32_t r = rows.begin; r < rows.end; ++r) {
            const int32_t sr = NearestIndex(sourceY(r), imageHeight);
            if (sr < 0)
                continue;
            const uint32_t* src = SourceRow(image, sr, pitch);
            uint32_t* dst = RowPixels(*this, r) + cols.begin;
            for (size_t k = 0; k < n; ++k) {
                if (index[k] < 0)
                    continue;
                uint32_t s = src[index[k]];
                if (e < 256u)
                    s = ScalePixel(s, e);
                if (s >> 24)
                    dst[k] = SourceOver(s, dst[k]);
            }
        }
        return;
    }

    std::vector<int32_t> left(n), right(n);
    std::vector<uint32_t> weight(n);
    for (size_t k = 0; k < n; ++k) {
        const BilinearIndex index = BilinearIndexOf(sourceX(cols.begin + int32_t(k)), imageWidth);
        left[k] = index.first;
        right[k] = index.second;
        weight[k] = index.weight;
    }
    for (int32_t r = rows.begin; r < rows.end; ++r) {
        const BilinearIndex rowIndex = BilinearIndexOf(sourceY(r), imageHeight);
        if (rowIndex.first < 0 && rowIndex.second < 0)
            continue;
        const uint32_t* top = rowIndex.first >= 0 ? SourceRow(image, rowIndex.first, pitch) : nullptr;
        const uint32_t* bottom = rowIndex.second >= 0 ? SourceRow(image, rowIndex.second, pitch) : nullptr;
        uint32_t* dst = RowPixels(*this, r) + cols.begin;
        for (size_t k = 0; k < n; ++k) {
            auto texel = [&](const uint32_t* row, int32_t i) { return row && i >= 0 ? row[i] : 0u; };
            const uint32_t t00 = texel(top, left[k]), t10 = texel(top, right[k]);
            const uint32_t t01 = texel(bottom, left[k]), t11 = texel(bottom, right[k]);
            if ((t00 | t10 | t01 | t11) == 0)
                continue;
            uint32_t s = BilinearSample(t00, t10, t01, t11, weight[k], rowIndex.weight);
            if (e < 256u)
                s = ScalePixel(s, e);
            if (s >> 24)
                dst[k] = SourceOver(s, dst[k]);
        }
    }
}

void Canvas::DrawImageMesh(const uint32_t* texture, int texWidth, int texHeight, int texPitch,
                           const std::vector<float>& positions, const std::vector<float>& uvs,
                           const std::vector<int32_t>& indices, int rowBegin, int rowEnd)
{
    if (!pixels || !texture || texWidth <= 0 || texHeight <= 0 || texWidth > kMaxMeshTexture ||
        texHeight > kMaxMeshTexture)
        return;
    const IRect clip = CurrentClip();
    if (clip.left >= clip.right)
        return;
    const int32_t bandTop = std::max(clip.top, rowBegin), bandBottom = std::min(clip.bottom, rowEnd);
    if (bandTop >= bandBottom || indices.size() < 3)
        return;
    const size_t vertexCount = std::min(positions.size(), uvs.size()) / 2;

    // The four texels of a 2 x 2 block; those outside the texture count as 0.
    auto texel = [&](int32_t a, int32_t b) {
        return uint32_t(a) < uint32_t(texWidth) && uint32_t(b) < uint32_t(texHeight)
                   ? SourceRow(texture, b, texPitch)[a]
                   : 0u;
    };

    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        Vertex p[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t i = indices[t + size_t(k)];
            if (i < 0 || size_t(i) >= vertexCount) {
                valid = false;
                break;
            }
            p[k] = {positions[2 * size_t(i)], positions[2 * size_t(i) + 1], uvs[2 * size_t(i)],
                    uvs[2 * size_t(i) + 1]};
        }
        if (!valid)
            continue;
        const double d = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (!std::isfinite(d) || std::fabs(d) <= 1e-9)
            continue;

        // The affine map from canvas pixels to texels, by Cramer's rule on
        // the two edges from p0:
        //   dUV/dx = ((y2 - y0)(uv1 - uv0) - (y1 - y0)(uv2 - uv0)) / D
        //   dUV/dy = ((x1 - x0)(uv2 - uv0) - (x2 - x0)(uv1 - uv0)) / D
        const double dudx = ((p[2].y - p[0].y) * (p[1].u - p[0].u) - (p[1].y - p[0].y) * (p[2].u - p[0].u)) / d;
        const double dvdx = ((p[2].y - p[0].y) * (p[1].v - p[0].v) - (p[1].y - p[0].y) * (p[2].v - p[0].v)) / d;
        const double dudy = ((p[1].x - p[0].x) * (p[2].u - p[0].u) - (p[2].x - p[0].x) * (p[1].u - p[0].u)) / d;
        const double dvdy = ((p[1].x - p[0].x) * (p[2].v - p[0].v) - (p[2].x - p[0].x) * (p[1].v - p[0].v)) / d;
        const double ou = p[0].u - p[0].x * dudx - p[0].y * dudy;
        const double ov = p[0].v - p[0].x * dvdx - p[0].y * dvdy;
        if (!(std::fabs(dudx) < kTexelLead && std::fabs(dvdx) < kTexelLead))
            continue;  // a step would leap past the texel lead

        std::sort(p, p + 3, [](const Vertex& a, const Vertex& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
        const Vertex& top = p[0];
        const Vertex& mid = p[1];
        const Vertex& bottom = p[2];
        const Span rows = CutSpan(std::ceil(top.y - 0.5), std::ceil(bottom.y - 0.5), bandTop, bandBottom);
        for (int32_t j = rows.begin; j < rows.end; ++j) {
            const double yc = j + 0.5;
            if (yc < top.y || yc >= bottom.y)
                continue;
            auto along = [yc](const Vertex& a, const Vertex& b) {
                return b.y > a.y ? a.x + (yc - a.y) / (b.y - a.y) * (b.x - a.x) : a.x;
            };
            const double xa = along(top, bottom);
            const double xb = yc < mid.y ? along(top, mid) : along(mid, bottom);
            const double xl = std::min(xa, xb), xr = std::max(xa, xb);
            if (!(xl > -kMeshReach && xr < kMeshReach))
                continue;
            const double c0 = std::ceil(xl - 0.5);
            const Span cols = CutSpan(c0, std::ceil(xr - 0.5), clip.left, clip.right);
            if (cols.Empty())
                continue;
            // The window test at the first drawn column, in double.
            const double uFirst = (cols.begin + 0.5) * dudx + yc * dudy + ou - 0.5 + kTexelLead;
            const double vFirst = (cols.begin + 0.5) * dvdx + yc * dvdy + ov - 0.5 + kTexelLead;
            if (!(uFirst > 0.0 && uFirst < kTexelWindow && vFirst > 0.0 && vFirst < kTexelWindow))
                continue;
            // The fixed-point walk starts at the uncut column and advances by
            // whole steps, so a clipped row samples exactly as an unclipped
            // one; 128 bits hold the uncut start however far left it lies.
            // Below 2^80 the start's rounding stays under 2^27 texels, so
            // the advanced value, near uFirst, fits 64 bits.
            const double uStart = (c0 + 0.5) * dudx + yc * dudy + ou - 0.5 + kTexelLead;
            const double vStart = (c0 + 0.5) * dvdx + yc * dvdy + ov - 0.5 + kTexelLead;
            if (!(std::fabs(uStart) < 0x1p80 && std::fabs(vStart) < 0x1p80))
                continue;
            TexelWalk walk;
            walk.du = int64_t(dudx * kFixedOne);
            walk.dv = int64_t(dvdx * kFixedOne);
            const __int128 skipped = cols.begin - int64_t(c0);
            walk.u = int64_t(__int128(uStart * kFixedOne) + skipped * walk.du);
            walk.v = int64_t(__int128(vStart * kFixedOne) + skipped * walk.dv);
            walk.uEnd = int64_t(kTexelLead + texWidth + 1) << 32;
            walk.vEnd = int64_t(kTexelLead + texHeight + 1) << 32;

            uint32_t* dst = RowPixels(*this, j);
            for (int32_t c = cols.begin; c < cols.end && !walk.Done(); ++c, walk.u += walk.du, walk.v += walk.dv) {
                if (walk.u < 0 || walk.v < 0)
                    continue;
                const int32_t a = int32_t(walk.u >> 32) - kTexelLead;
                const int32_t b = int32_t(walk.v >> 32) - kTexelLead;
                const uint32_t fu = uint32_t(walk.u >> 24) & 0xFFu;
                const uint32_t fv = uint32_t(walk.v >> 24) & 0xFFu;
                uint32_t t00, t10, t01, t11;
                if (a >= 0 && b >= 0 && a + 1 < texWidth && b + 1 < texHeight) {
                    const uint32_t* row0 = SourceRow(texture, b, texPitch) + a;
                    const uint32_t* row1 = SourceRow(texture, b + 1, texPitch) + a;
                    t00 = row0[0], t10 = row0[1], t01 = row1[0], t11 = row1[1];
                } else {
                    t00 = texel(a, b), t10 = texel(a + 1, b), t01 = texel(a, b + 1), t11 = texel(a + 1, b + 1);
                }
                const uint32_t s = BilinearSample(t00, t10, t01, t11, fu, fv);
                if (s == 0)
                    continue;
                dst[c] = s >> 24 == 255u ? s : SourceOver(s, dst[c]);
            }
        }
    }
}

void Canvas::CopyRect(const Canvas& source, int x0, int y0, int x1, int y1)
{
    if (!pixels || !source.pixels || source.width != width || source.height != height)
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1 || source.pixels == pixels)
        return;
    for (int32_t r = y0; r < y1; ++r) {
        const size_t at = size_t(r) * size_t(width) + size_t(x0);
        std::memmove(pixels + at, source.pixels + at, size_t(x1 - x0) * sizeof(uint32_t));
    }
}

}  // namespace zub

/*
 * Draws antialiased rectangles, rounded rectangles, lines, circles, polygons and checkerboards
 * into a canvas whose 32-bit pixels are premultiplied 0xAARRGGBB, while the colours passed in are
 * straight 0xAABBGGRR. The pixels live either in ownPixels or in an attached external buffer, and
 * pixels points at whichever is in use, so copies and moves must re-point it. Drawing calls reject
 * a missing buffer and non-finite geometry, cut the shape's floor/ceil bounds to the top of the
 * clip stack in double precision, then blend a coverage taken at pixel centres. Each pushed clip
 * is cut to the one below, so the stack only narrows until popped.
 */
#include "canvas/canvas.h"

#include "base/maths.h"
#include "canvas/blend.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zub {

using namespace canvas_detail;

namespace {

// Lines of DrawPixelLine longer than this many steps are dropped whole.
constexpr double kMaxPixelLineSteps = 100000.0;

// Beyond this distance from the origin a pixel line cannot reach the canvas
// (its steps stay within 100,000 pixels of both ends), and its single
// precision position would not hold the coordinate.
constexpr double kPixelLineReach = 1e10;

// Start of row j; the size_t product keeps the offset of a large canvas from overflowing int. j
// must already lie inside the canvas.
uint32_t* RowOf(Canvas& canvas, int32_t j)
{
    return canvas.pixels + size_t(j) * size_t(canvas.width);
}

// Rows [floor(top), ceil(bottom)) and columns [floor(left), ceil(right)) of
// a shape's extent, cut to the clip.
struct Area {
    Span rows;
    Span cols;
    bool Empty() const { return rows.Empty() || cols.Empty(); }
};

// Example: left 2.3 and right 5.1 give columns [2, 6), so partly covered edge pixels are visited
// too.
Area AreaOf(const IRect& clip, double left, double top, double right, double bottom)
{
    return {CutSpan(std::floor(top), std::ceil(bottom), clip.top, clip.bottom),
            CutSpan(std::floor(left), std::ceil(right), clip.left, clip.right)};
}

// Blends the colour at coverage(px, py), evaluated at each pixel centre.
template <class Coverage>
void FillArea(Canvas& canvas, const Area& area, uint32_t colour, Coverage&& coverage)
{
    for (int32_t j = area.rows.begin; j < area.rows.end; ++j) {
        uint32_t* row = RowOf(canvas, j);
        const double py = j + 0.5;
        for (int32_t i = area.cols.begin; i < area.cols.end; ++i) {
            const double c = coverage(i + 0.5, py);
            // A NaN or non-positive coverage fails c > 0.0 and leaves the pixel alone.
            if (c > 0.0)
                BlendCoverage(row[i], colour, c);
        }
    }
}

// The signed distance of a rounded rectangle, negative inside:
//   q = |p - centre| - (half size - r)
//   d = min(max(qx, qy), 0) + |max(q, 0)| - r
struct RoundedBox {
    double cx = 0.0, cy = 0.0;
    double ix = 0.0, iy = 0.0;  // half size less the radius
    double r = 0.0;

    // Example: w 10, h 4 and radius 5 give r 2, ix 3 and iy 0, so the inner box never has a
    // negative half size.
    RoundedBox(double x, double y, double w, double h, double radius)
    {
        // A NaN radius would pass the clamp and make every coverage NaN.
        r = std::isnan(radius) ? 0.0 : std::clamp(radius, 0.0, std::min(w, h) / 2.0);
        cx = x + w / 2.0;
        cy = y + h / 2.0;
        ix = w / 2.0 - r;
        iy = h / 2.0 - r;
    }

    // Example for that box at x, y 0: the point (11, 2) gives qx 3, qy 0, ox 3 and a distance of 3
    // − 2 = 1, one pixel outside the right edge.
    double Distance(double px, double py) const
    {
        const double qx = std::fabs(px - cx) - ix;
        const double qy = std::fabs(py - cy) - iy;
        const double ox = std::max(qx, 0.0);
        const double oy = std::max(qy, 0.0);
        return std::min(std::max(qx, qy), 0.0) + std::sqrt(ox * ox + oy * oy) - r;
    }
};

}  // namespace

// [SECTION] Surface and clip

Canvas::Canvas(const Canvas& other)
    : stamp(other.stamp), width(other.width), height(other.height), clips(other.clips)
{
    // A copy always owns its pixels, even when the source was attached to an external buffer; an
    // empty source leaves pixels null.
    if (other.pixels)
        ownPixels.assign(other.pixels, other.pixels + size_t(width) * size_t(height));
    pixels = ownPixels.empty() ? nullptr : ownPixels.data();
}

// pixels can be taken as is: moving the vector hands its buffer over, and an attached pointer
// still names the external buffer. The source is left as an empty canvas.
Canvas::Canvas(Canvas&& other) noexcept
    : stamp(other.stamp), width(other.width), height(other.height), ownPixels(std::move(other.ownPixels)),
      pixels(other.pixels), clips(std::move(other.clips))
{
    other.width = 0;
    other.height = 0;
    other.pixels = nullptr;
    other.ownPixels.clear();
    other.clips.clear();
}

Canvas& Canvas::operator=(const Canvas& other)
{
    // Needed: std::vector::assign must not be given a range from the same vector, which
    // other.pixels would be here.
    if (this == &other)
        return *this;
    stamp = other.stamp;
    width = other.width;
    height = other.height;
    clips = other.clips;
    if (other.pixels)
        ownPixels.assign(other.pixels, other.pixels + size_t(width) * size_t(height));
    else
        ownPixels.clear();
    pixels = ownPixels.empty() ? nullptr : ownPixels.data();
    return *this;
}

Canvas& Canvas::operator=(Canvas&& other) noexcept
{
    if (this == &other)
        return *this;
    stamp = other.stamp;
    width = other.width;
    height = other.height;
    ownPixels = std::move(other.ownPixels);
    pixels = other.pixels;
    clips = std::move(other.clips);
    other.width = 0;
    other.height = 0;
    other.pixels = nullptr;
    other.ownPixels.clear();
    other.clips.clear();
    return *this;
}

// Negative sizes become 0; every pixel starts opaque black, the clip stack is emptied and stamp
// keeps its value.
void Canvas::Resize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    // In 64 bits: an int32 product wraps from 46341 x 46341 on.
    const size_t count = size_t(int64_t(w) * int64_t(h));
    ownPixels.assign(count, 0xFF000000u);
    width = w;
    height = h;
    pixels = count ? ownPixels.data() : nullptr;
    clips.clear();
}

// A null buffer or a non-positive size falls back to an owned canvas through Resize. Otherwise the
// caller's w × h buffer is drawn in place; swapping with an empty vector frees the owned storage,
// which clear would keep.
void Canvas::Attach(uint32_t* external, int w, int h)
{
    if (!external || w <= 0 || h <= 0) {
        Resize(w, h);
        return;
    }
    std::vector<uint32_t>().swap(ownPixels);
    width = w;
    height = h;
    pixels = external;
    clips.clear();
    stamp = 0;
}

void Canvas::PushClip(double x, double y, double w, double h)
{
    const IRect below = CurrentClip();
    // A non-finite rectangle pushes an empty clip at the corner of the one below, so nothing is
    // drawn until the matching PopClip.
    if (!Finite(x, y, w, h)) {
        clips.push_back({below.left, below.top, below.left, below.top});
        return;
    }
    // Cut to the clip below while still in double; an inverted rectangle
    // collapses onto its left or top edge.
    const double left = std::clamp(std::floor(x), double(below.left), double(below.right));
    const double top = std::clamp(std::floor(y), double(below.top), double(below.bottom));
    const double right = std::max(std::min(std::ceil(x + w), double(below.right)), left);
    const double bottom = std::max(std::min(std::ceil(y + h), double(below.bottom)), top);
    clips.push_back({int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)});
}

void Canvas::PopClip()
{
    // An extra pop on an empty stack does nothing.
    if (!clips.empty())
        clips.pop_back();
}

IRect Canvas::CurrentClip() const
{
    return clips.empty() ? IRect{0, 0, width, height} : clips.back();
}

void Canvas::GetClip(int& x0, int& y0, int& x1, int& y1) const
{
    const IRect clip = CurrentClip();
    x0 = clip.left;
    y0 = clip.top;
    x1 = clip.right;
    y1 = clip.bottom;
}

void Canvas::Clear(uint32_t colour)
{
    if (!pixels)
        return;
    // Converts the straight colour to a premultiplied 0xAARRGGBB word with rounding and fills
    // every pixel regardless of the clip; a channel of 1 at alpha 128 becomes 1 here.
    const uint32_t a = colour >> 24;
    auto premultiply = [a](uint32_t c) {
        const double v = double(c) * double(a) / 255.0 + 0.5;
        return uint32_t(std::clamp(v, 0.0, 255.0));
    };
    const uint32_t word = a << 24 | premultiply(colour & 0xFFu) << 16 | premultiply(colour >> 8 & 0xFFu) << 8 |
                          premultiply(colour >> 16 & 0xFFu);
    std::fill(pixels, pixels + size_t(width) * size_t(height), word);
}

void Canvas::BlendPixel(int x, int y, uint32_t colour, double coverage)
{
    const IRect clip = CurrentClip();
    if (!pixels || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
        return;
    if (!(coverage > 0.0))  // negative or NaN
        return;
    // Coverage above 1 is capped at 1 before blending.
    BlendCoverage(RowOf(*this, y)[x], colour, std::min(coverage, 1.0));
}

uint32_t LerpColor(uint32_t a, uint32_t b, double t)
{
    // Each of the four bytes, alpha included, is interpolated and rounded; a NaN t yields a.
    // Example: 0 to 255 at t 0.5 gives 127.5, rounded to 128.
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ai = double(a >> shift & 0xFFu);
        const double bi = double(b >> shift & 0xFFu);
        out |= uint32_t(std::lround(ai + (bi - ai) * t)) << shift;
    }
    return out;
}

// [SECTION] Shapes

void Canvas::FillRect(double x, double y, double w, double h, uint32_t colour)
{
    if (!pixels || !Finite(x, y, w, h) || !(w > 0.0) || !(h > 0.0))
        return;
    const double x1 = x + w;
    const double y1 = y + h;
    const Area area = AreaOf(CurrentClip(), x, y, x1, y1);
    if (area.Empty())
        return;
    // Columns wholly inside the rectangle: with an opaque colour, a wholly
    // covered row writes them straight.
    const bool opaque = colour >> 24 == 255u;
    // Example: x 2.5 and w 5 give x1 7.5 and inner columns [3, 7); columns 2 and 7 are half
    // covered.
    const Span inner = CutSpan(std::ceil(x), std::floor(x1), area.cols.begin, area.cols.end);
    const uint32_t solid = OpaquePixel(colour);
    auto blendCols = [&](uint32_t* row, double fy, int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            // Coverage is the pixel's overlap with the rectangle: column 2 of that example has fx
            // 0.5, and a row half covered vertically halves it again.
            const double fx = std::min(x1, i + 1.0) - std::max(x, double(i));
            const double c = fx * fy;
            if (c > 0.0)
                BlendCoverage(row[i], colour, c);
        }
    };
    for (int32_t j = area.rows.begin; j < area.rows.end; ++j) {
        uint32_t* row = RowOf(*this, j);
        const double fy = std::min(y1, j + 1.0) - std::max(y, double(j));
        // The straight fill applies only to an opaque colour on a fully covered row; edge columns
        // and partial rows still blend.
        if (opaque && fy >= 1.0 && !inner.Empty()) {
            blendCols(row, fy, area.cols.begin, inner.begin);
            std::fill(row + inner.begin, row + inner.end, solid);
            blendCols(row, fy, inner.end, area.cols.end);
        } else {
            blendCols(row, fy, area.cols.begin, area.cols.end);
        }
    }
}

void Canvas::FillRoundRect(double x, double y, double w, double h, double radius, uint32_t colour)
{
    if (!pixels || !Finite(x, y, w, h) || !(w > 0.0) || !(h > 0.0))
        return;
    const RoundedBox box(x, y, w, h, radius);
    const Area area = AreaOf(CurrentClip(), x, y, x + w, y + h);
    // 0.5 − distance ramps from 1 at half a pixel inside the edge to 0 at half a pixel outside.
    FillArea(*this, area, colour, [&](double px, double py) { return Clamp01(0.5 - box.Distance(px, py)); });
}

void Canvas::StrokeRoundRect(double x, double y, double w, double h, double radius, double lineWidth,
                             uint32_t colour)
{
    if (!pixels || !Finite(x, y, w, h) || !std::isfinite(lineWidth) || !(w > 0.0) || !(h > 0.0))
        return;
    const RoundedBox box(x, y, w, h, radius);
    const Area area = AreaOf(CurrentClip(), x, y, x + w, y + h);
    if (area.Empty())
        return;
    const double half = lineWidth / 2.0;
    auto stroke = [&](uint32_t* row, double py, int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            // |d + half| − half is the distance to the band where d lies in [−lineWidth, 0], so
            // the stroke is drawn inward from the outline, not centred on it.
            const double e = std::fabs(box.Distance(i + 0.5, py) + half) - half;
            const double c = Clamp01(0.5 - e);
            if (c > 0.0)
                BlendCoverage(row[i], colour, c);
        }
    };
    // Rows near the top and bottom edges are visited whole; the others only
    // in a band at either side.
    const double band = lineWidth + box.r + 2.0;
    const Span left = CutSpan(area.cols.begin, std::ceil(x + band), area.cols.begin, area.cols.end);
    const double leftEnd = left.Empty() ? area.cols.begin : left.end;
    // The right band starts no earlier than the left one ends, so on a narrow box no pixel is
    // blended twice.
    const Span right =
        CutSpan(std::max(std::floor(x + w - band), leftEnd), area.cols.end, area.cols.begin, area.cols.end);
    for (int32_t j = area.rows.begin; j < area.rows.end; ++j) {
        uint32_t* row = RowOf(*this, j);
        const double py = j + 0.5;
        if (py < y + band || py > y + h - band) {
            stroke(row, py, area.cols.begin, area.cols.end);
        } else {
            stroke(row, py, left.begin, left.end);
            stroke(row, py, right.begin, right.end);
        }
    }
}

void Canvas::DrawLine(double x0, double y0, double x1, double y1, double width, uint32_t colour)
{
    if (!pixels || !Finite(x0, y0, x1, y1) || !std::isfinite(width) || !(width > 0.0))
        return;
    const IRect clip = CurrentClip();
    // Example: a width-1 line from (0, 5) to (10, 5) covers rows 4 and 5 at 0.5 each, since it
    // lies on their shared edge; at y 5.5 it fills row 5 alone.
    if (width <= 1.0) {
        // Thin: one pixel across the minor axis on either side of the line,
        // weighted by the distance across and by the overlap X along the
        // major axis; the width scales the whole.
        const bool yMajor = std::fabs(y1 - y0) > std::fabs(x1 - x0);
        double a0 = yMajor ? y0 : x0, a1 = yMajor ? y1 : x1;
        double b0 = yMajor ? x0 : y0, b1 = yMajor ? x1 : y1;
        if (a1 < a0) {
            std::swap(a0, a1);
            std::swap(b0, b1);
        }
        const int32_t majorLo = yMajor ? clip.top : clip.left, majorHi = yMajor ? clip.bottom : clip.right;
        const int32_t minorLo = yMajor ? clip.left : clip.top, minorHi = yMajor ? clip.right : clip.bottom;
        const double s = a1 - a0 > 1e-12 ? (b1 - b0) / (a1 - a0) : 0.0;
        // d widens the minor reach for slanted lines: at 45 degrees s is 1 and d about 1.414, so
        // two or three pixels across get coverage.
        const double d = std::sqrt(s * s + 1.0);
        // floor(a1) + 1 includes the pixel holding the end; pixels with no overlap along the major
        // axis are skipped below.
        const Span major = CutSpan(std::floor(a0), std::floor(a1) + 1.0, majorLo, majorHi);
        for (int32_t k = major.begin; k < major.end; ++k) {
            const double overlap = std::min(a1, k + 1.0) - std::max(a0, double(k));
            if (overlap <= 0.0)
                continue;
            // The centre is clamped to the segment so end pixels sample the line inside its ends.
            const double m = std::clamp(k + 0.5, a0, a1);
            const double bc = b0 + (m - a0) * s;
            const Span minor = CutSpan(std::floor(bc - 0.5 - d) + 1.0, std::ceil(bc - 0.5 + d), minorLo, minorHi);
            for (int32_t n = minor.begin; n < minor.end; ++n) {
                const double c = (1.0 - std::fabs(n + 0.5 - bc) / d) * width * overlap;
                if (c <= 0.0)
                    continue;
                uint32_t& p = yMajor ? RowOf(*this, k)[n] : RowOf(*this, n)[k];
                BlendCoverage(p, colour, c);
            }
        }
        return;
    }
    // Thick: a capsule of half width hw around the segment, each row visited
    // only where the segment comes within reach of it.
    const double hw = width / 2.0;
    // Coverage is zero beyond hw + 0.5 from the segment, so hw + 1 bounds every pixel that can be
    // touched.
    const double reach = hw + 1.0;
    const Area area = AreaOf(clip, std::min(x0, x1) - hw - 1.0, std::min(y0, y1) - hw - 1.0,
                             std::max(x0, x1) + hw + 1.0, std::max(y0, y1) + hw + 1.0);
    if (area.Empty())
        return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    for (int32_t j = area.rows.begin; j < area.rows.end; ++j) {
        const double yc = j + 0.5;
        double spanLo = 0.0, spanHi = 0.0;
        if (std::fabs(dy) < 1e-9) {
            if (std::fabs(yc - y0) > reach)
                continue;
            spanLo = std::min(x0, x1);
            spanHi = std::max(x0, x1);
        } else {
            // t and u are where the segment crosses yc ∓ reach; clamped to the segment, they give
            // the x range it spans within reach of this row, widened by reach below.
            double t = (yc - reach - y0) / dy;
            double u = (yc + reach - y0) / dy;
            if (t > u)
                std::swap(t, u);
            const double xa = x0 + Clamp01(t) * dx;
            const double xb = x0 + Clamp01(u) * dx;
            spanLo = std::min(xa, xb);
            spanHi = std::max(xa, xb);
        }
        const Span cols =
            CutSpan(std::floor(spanLo - reach), std::ceil(spanHi + reach) + 1.0, area.cols.begin, area.cols.end);
        uint32_t* row = RowOf(*this, j);
        for (int32_t i = cols.begin; i < cols.end; ++i) {
            const double px = i + 0.5;
            // Distance to the nearest point of the segment; a zero-length segment uses its start,
            // giving a round dot.
            const double t = len2 > 0.0 ? Clamp01(((px - x0) * dx + (yc - y0) * dy) / len2) : 0.0;
            const double dist = Hypot(px - (x0 + t * dx), yc - (y0 + t * dy));
            const double c = Clamp01(0.5 - (dist - hw));
            if (c > 0.0)
                BlendCoverage(row[i], colour, c);
        }
    }
}

// Example: (0, 0) to (3, 1.5) takes 3 steps of (1, 0.5) and marks pixels (0, 0), (1, 0), (2, 1)
// and (3, 1); both ends are included.
void Canvas::DrawPixelLine(double x0, double y0, double x1, double y1, uint32_t colour)
{
    const uint32_t a = colour >> 24;
    if (!pixels || !Finite(x0, y0, x1, y1) || a == 0)
        return;
    const double steps = std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    // Written as a negated test so a difference that overflowed to infinity is dropped too.
    if (!(steps <= kMaxPixelLineSteps))
        return;
    if (std::fabs(x0) > kPixelLineReach || std::fabs(y0) > kPixelLineReach)
        return;
    const int32_t n = int32_t(steps);
    // Premultiplied with truncation.
    const uint32_t word = a << 24 | (colour & 0xFFu) * a / 255u << 16 | (colour >> 8 & 0xFFu) * a / 255u << 8 |
                          (colour >> 16 & 0xFFu) * a / 255u;
    const IRect clip = CurrentClip();
    float px = float(x0), py = float(y0);
    // n is 0 only for identical ends, giving one sample.
    const float sx = n ? float((x1 - x0) / n) : 0.0f;
    const float sy = n ? float((y1 - y0) / n) : 0.0f;
    for (int32_t step = 0; step <= n; ++step, px += sx, py += sy) {
        const double fx = std::floor(double(px)), fy = std::floor(double(py));
        if (fx < clip.left || fx >= clip.right || fy < clip.top || fy >= clip.bottom)
            continue;
        uint32_t& p = RowOf(*this, int32_t(fy))[int32_t(fx)];
        // An opaque colour overwrites the pixel; otherwise it is composited source-over.
        p = a == 255u ? word : SourceOver(word, p);
    }
}

void Canvas::FillCircle(double cx, double cy, double radius, uint32_t colour)
{
    if (!pixels || !Finite(cx, cy, radius, 0.0))
        return;
    // Coverage is 1 within radius − 0.5 of the centre and 0 from radius + 0.5, so the one-pixel
    // margin holds the whole ramp.
    const Area area = AreaOf(CurrentClip(), cx - radius - 1.0, cy - radius - 1.0, cx + radius + 1.0, cy + radius + 1.0);
    FillArea(*this, area, colour,
             [&](double px, double py) { return Clamp01(radius - Hypot(px - cx, py - cy) + 0.5); });
}

void Canvas::StrokeCircle(double cx, double cy, double radius, double width, uint32_t colour)
{
    if (!pixels || !Finite(cx, cy, radius, width))
        return;
    const double e = radius + width;
    const Area area = AreaOf(CurrentClip(), cx - e - 1.0, cy - e - 1.0, cx + e + 1.0, cy + e + 1.0);
    // The ring is centred on radius, width / 2 to each side, with the same half-pixel ramp at both
    // edges.
    FillArea(*this, area, colour, [&](double px, double py) {
        return Clamp01(0.5 - (std::fabs(Hypot(px - cx, py - cy) - radius) - width / 2.0));
    });
}

void Canvas::FillPolygon(const std::vector<Vec2>& points, uint32_t colour)
{
    // Fewer than three points, or any non-finite one, draw nothing.
    if (!pixels || points.size() < 3)
        return;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const Area area = AreaOf(CurrentClip(), minX, minY, maxX, maxY);
    const size_t count = points.size();
    // Non-zero winding of one sample; horizontal edges never count.
    auto inside = [&](double sx, double sy) {
        int winding = 0;
        for (size_t k = 0; k < count; ++k) {
            const Vec2 p = points[k];
            const Vec2 q = points[k + 1 == count ? 0 : k + 1];
            const double cross = (sy - p.y) * (q.x - p.x) - (q.y - p.y) * (sx - p.x);
            // Half-open tests in y count a vertex shared by two edges once; the sign of cross
            // tells which side of the edge the sample lies on.
            if (p.y <= sy && sy < q.y && cross > 0.0)
                ++winding;
            else if (q.y <= sy && sy < p.y && cross < 0.0)
                --winding;
        }
        return winding != 0;
    };
    for (int32_t j = area.rows.begin; j < area.rows.end; ++j) {
        uint32_t* row = RowOf(*this, j);
        for (int32_t i = area.cols.begin; i < area.cols.end; ++i) {
            int hits = 0;
            // A 4 × 4 grid of samples per pixel: a vertical edge through the middle gives 8 hits,
            // coverage 0.5. Each sample walks every edge, so cost grows with area times edges.
            for (int s = 0; s < 16; ++s)
                hits += inside(i + ((s % 4) + 0.5) / 4.0, j + ((s / 4) + 0.5) / 4.0);
            if (hits)
                BlendCoverage(row[i], colour, hits / 16.0);
        }
    }
}

void Canvas::FillChecker(double x, double y, double w, double h, double cell, uint32_t colourA, uint32_t colourB)
{
    if (!pixels || !Finite(x, y, w, h) || !std::isfinite(cell) || !(cell > 0.0))
        return;
    const Area area = AreaOf(CurrentClip(), x, y, x + w, y + h);
    if (area.Empty())
        return;
    // The parity of floor((i - x) / cell), negative cells included.
    auto odd = [cell](double offset) { return std::fmod(std::floor(offset / cell), 2.0) != 0.0; };
    // Both colours are forced opaque and copied over the area without blending, partial edge
    // pixels included.
    const uint32_t a = OpaquePixel(colourA), b = OpaquePixel(colourB);
    const size_t n = size_t(area.cols.end - area.cols.begin);
    std::vector<uint32_t> evenRow(n), oddRow(n);
    for (size_t k = 0; k < n; ++k) {
        // Parity is taken at the column's left edge relative to x: with x 0 and cell 8, columns
        // 0–7 are even and 8–15 odd.
        const bool colOdd = odd(double(area.cols.begin + int32_t(k)) - x);
        evenRow[k] = colOdd ? b : a;
        oddRow[k] = colOdd ? a : b;
    }
    for (int32_t j = area.rows.begin; j < area.rows.end; ++j) {
        const std::vector<uint32_t>& pattern = odd(double(j) - y) ? oddRow : evenRow;
        std::copy(pattern.begin(), pattern.end(), RowOf(*this, j) + area.cols.begin);
    }
}

}  // namespace zub

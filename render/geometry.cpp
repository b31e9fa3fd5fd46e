/*
 * Computes integer pixel boxes for the pre-render. Each point is mapped through an Affine2 into a
 * Box accumulator. The box becomes a rectangle, grown one pixel past floor and ceil, only when it
 * is finite, inside kBoundsLimit and not inverted. InputRectForMesh keeps the triangles whose
 * posed box meets the output and boxes their rest vertices through the same affine. LimitRect cuts
 * each axis on its own with LimitSpan, working in int64 so that the full int32 range cannot
 * overflow.
 */
#include "render/geometry.h"

#include "deform/rig_runtime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub {

int64_t RectWidth(const IRect& r)
{
    // Subtracting in int64 keeps extreme rects from overflowing: {INT32_MIN, INT32_MAX} gives
    // 4294967295.
    return r.right > r.left ? int64_t(r.right) - r.left : 0;
}

int64_t RectHeight(const IRect& r)
{
    return r.bottom > r.top ? int64_t(r.bottom) - r.top : 0;
}

namespace {

// The box of mapped points; NaN poisons it.
struct Box {
    // Starting at +inf and -inf lets the first Add set every edge; a box that got no points keeps
    // min above max and so fails Usable.
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool nan = false;

    void Add(const Affine2& m, double px, double py)
    {
        const double x = m.a * px + m.b * py + m.c;
        const double y = m.d * px + m.e * py + m.f;
        // fmin and fmax return the other argument when one is NaN, so the edges alone would hide a
        // NaN point; this flag keeps it.
        nan |= std::isnan(x) || std::isnan(y);
        minX = std::fmin(minX, x);
        maxX = std::fmax(maxX, x);
        minY = std::fmin(minY, y);
        maxY = std::fmax(maxY, y);
    }

    // Inside the limits and not inverted; written so that NaN and the empty
    // box fail.
    bool Usable() const
    {
        return !nan && minX > -kBoundsLimit && minY > -kBoundsLimit && maxX < kBoundsLimit &&
               maxY < kBoundsLimit && minX <= maxX && minY <= maxY;
    }

    // Grown by a pixel beyond the floor and ceiling; only for a usable box.
    IRect Pixels() const
    {
        // Usable keeps every edge inside +-1e7, so these casts fit int32. Example: the point (3.2,
        // 4.7) floors to 3 and 4 and ceils to 4 and 5, giving {2, 3, 5, 6}.
        return {int32_t(std::floor(minX)) - 1, int32_t(std::floor(minY)) - 1, int32_t(std::ceil(maxX)) + 1,
                int32_t(std::ceil(maxY)) + 1};
    }

    IRect Result() const { return Usable() ? Pixels() : IRect{}; }
};

template <class T>
IRect BoundsOf(std::span<const T> xy, const Affine2& m)
{
    Box box;
    // i + 1 < size stops before a lone trailing value, so {3.2, 4.7, 1000} boxes only (3.2, 4.7).
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        box.Add(m, double(xy[i]), double(xy[i + 1]));
    return box.Result();
}

} // namespace

IRect TransformedBounds(std::span<const double> xy, const Affine2& m)
{
    return BoundsOf(xy, m);
}

IRect TransformedBounds(std::span<const float> xy, const Affine2& m)
{
    return BoundsOf(xy, m);
}

IRect RigRuntime::RestBounds(const Affine2& toOutput) const
{
    return TransformedBounds(std::span<const float>(rig.vertices), toOutput);
}

IRect InputRectForOutput(const RigRuntime& runtime, std::span<const double> posed, const Affine2& toOutput,
                         const IRect& output)
{
    return InputRectForMesh({runtime.rig.vertices, runtime.rig.triangles, posed}, toOutput, output);
}

IRect InputRectForMesh(const RasterMesh& mesh, const Affine2& m, const IRect& output)
{
    // An odd rest list, or a posed list of another length, returns the empty rect before either
    // span is indexed.
    if (RectWidth(output) == 0 || RectHeight(output) == 0 || mesh.rest.size() % 2 != 0 ||
        mesh.posed.size() != mesh.rest.size())
        return {};
    const size_t vertexCount = mesh.rest.size() / 2;
    Box needed;
    // t + 2 < size drops a trailing partial triangle; an index out of range drops just that
    // triangle.
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const int32_t* v = &mesh.triangles[t];
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || size_t(v[0]) >= vertexCount || size_t(v[1]) >= vertexCount ||
            size_t(v[2]) >= vertexCount)
            continue;
        Box posed;
        for (int k = 0; k < 3; ++k)
            posed.Add(m, mesh.posed[2 * size_t(v[k])], mesh.posed[2 * size_t(v[k]) + 1]);
        // A triangle posed at NaN or beyond the limits is left out, while the other triangles
        // still count.
        if (!posed.Usable())
            continue;
        const IRect p = posed.Pixels();
        // The intersection with the output must be non-empty on both axes, so a box that only
        // touches it fails: a right edge of 246 against an output left of 246 does not count.
        if (!(std::max(p.left, output.left) < std::min(p.right, output.right) &&
              std::max(p.top, output.top) < std::min(p.bottom, output.bottom)))
            continue;
        // The rest vertices go through the same affine m as the posed ones, and the union is grown
        // once, in Result.
        for (int k = 0; k < 3; ++k)
            needed.Add(m, mesh.rest[2 * size_t(v[k])], mesh.rest[2 * size_t(v[k]) + 1]);
    }
    return needed.Result();
}

namespace {

// One axis of LimitRect: the span [lo, hi) cut to `limit`, centred on the
// focus span when it is not empty.
void LimitSpan(int32_t& lo, int32_t& hi, int32_t focusLo, int32_t focusHi, int32_t limit)
{
    // Example: span [0, 100), focus [40, 50), limit 40: sum 90, left 45 - 20 = 25, giving [25,
    // 65). A focus of [80, 90) gives left 65, which is clamped to hi - w = 60.
    const int64_t w = limit < 2 ? 1 : limit;
    if (w >= int64_t(hi) - lo)
        return;
    const int64_t sum = focusLo < focusHi ? int64_t(focusLo) + focusHi : int64_t(lo) + hi;
    int64_t left = sum / 2 - w / 2;  // C++ division truncates toward zero
    // w is below hi - lo here, so hi - w stays above lo and both clamps can hold at once.
    left = std::min<int64_t>(left, int64_t(hi) - w);
    left = std::max<int64_t>(left, lo);
    lo = int32_t(left);
    hi = int32_t(left + w);
}

} // namespace

IRect LimitRect(const IRect& rect, const IRect& focus, int32_t maxWidth, int32_t maxHeight)
{
    IRect r = rect;
    // Empty or inverted rects return before LimitSpan, which would otherwise cut them to a span of
    // the limit's width.
    if (r.left >= r.right || r.top >= r.bottom)
        return r;
    LimitSpan(r.left, r.right, focus.left, focus.right, maxWidth);
    LimitSpan(r.top, r.bottom, focus.top, focus.bottom, maxHeight);
    return r;
}

} // namespace zub

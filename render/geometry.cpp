#include "render/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub {

bool Affine2::Invert(Affine2& out) const
{
    const double det = a * e - b * d;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det))
        return false;
    Affine2 inv;
    inv.a = e / det;
    inv.b = -b / det;
    inv.d = -d / det;
    inv.e = a / det;
    inv.c = -(inv.a * c + inv.b * f);
    inv.f = -(inv.d * c + inv.e * f);
    // A finite determinant does not make the translation finite.
    for (double v : {inv.a, inv.b, inv.c, inv.d, inv.e, inv.f})
        if (!std::isfinite(v))
            return false;
    out = inv;
    return true;
}

int64_t RectWidth(const IRect& r)
{
    return r.right > r.left ? int64_t(r.right) - r.left : 0;
}

int64_t RectHeight(const IRect& r)
{
    return r.bottom > r.top ? int64_t(r.bottom) - r.top : 0;
}

IRect TransformedBounds(std::span<const double> xy, const Affine2& m)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    bool nan = false;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        const double x = m.a * xy[i] + m.b * xy[i + 1] + m.c;
        const double y = m.d * xy[i] + m.e * xy[i + 1] + m.f;
        nan |= std::isnan(x) || std::isnan(y);
        minX = std::fmin(minX, x);
        maxX = std::fmax(maxX, x);
        minY = std::fmin(minY, y);
        maxY = std::fmax(maxY, y);
    }
    // Written so that NaN and the empty case fail every test.
    if (nan || !(minX > -kBoundsLimit && minY > -kBoundsLimit && maxX < kBoundsLimit && maxY < kBoundsLimit &&
                 minX <= maxX && minY <= maxY))
        return {};
    return {int32_t(std::floor(minX)) - 1, int32_t(std::floor(minY)) - 1, int32_t(std::ceil(maxX)) + 1,
            int32_t(std::ceil(maxY)) + 1};
}

namespace {

// One axis of LimitRect: the span [lo, hi) cut to `limit`, centred on the
// focus span when it is not empty.
void LimitSpan(int32_t& lo, int32_t& hi, int32_t focusLo, int32_t focusHi, int32_t limit)
{
    const int64_t w = limit < 2 ? 1 : limit;
    if (w >= int64_t(hi) - lo)
        return;
    const int64_t sum = focusLo < focusHi ? int64_t(focusLo) + focusHi : int64_t(lo) + hi;
    int64_t left = sum / 2 - w / 2;  // C++ division truncates toward zero
    left = std::min<int64_t>(left, int64_t(hi) - w);
    left = std::max<int64_t>(left, lo);
    lo = int32_t(left);
    hi = int32_t(left + w);
}

} // namespace

IRect LimitRect(const IRect& rect, const IRect& focus, int32_t maxWidth, int32_t maxHeight)
{
    IRect r = rect;
    if (r.left >= r.right || r.top >= r.bottom)
        return r;
    LimitSpan(r.left, r.right, focus.left, focus.right, maxWidth);
    LimitSpan(r.top, r.bottom, focus.top, focus.bottom, maxHeight);
    return r;
}

} // namespace zub

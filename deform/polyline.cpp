// The smooth curve through a chain's points that places sample handles at
// preparation and moves them each frame.
#include "deform/rig_runtime.h"

#include <algorithm>
#include <cmath>

namespace zub {

namespace {

// Segments this short have no direction of their own.
constexpr double kShortSegment = 0.001;
constexpr double kShortVector = 1e-12;

inline double Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

} // namespace

Vec2 PolylineTangent(const std::vector<Vec2>& polyline, const Vec2& tangentHint, int index)
{
    const int count = int(std::min<size_t>(polyline.size(), size_t(INT32_MAX)));
    bool hasBack = false, hasForward = false;
    Vec2 back, forward;
    if (index >= 1 && index < count)
        for (int j = index; j >= 1; --j) {
            const Vec2 d = polyline[size_t(j)] - polyline[size_t(j - 1)];
            const double len = Length(d);
            if (len > kShortSegment) {
                back = d * (1.0 / len);
                hasBack = true;
                break;
            }
        }
    if (index >= 0)
        for (int j = index; j + 1 < count; ++j) {
            const Vec2 d = polyline[size_t(j + 1)] - polyline[size_t(j)];
            const double len = Length(d);
            if (len > kShortSegment) {
                forward = d * (1.0 / len);
                hasForward = true;
                break;
            }
        }

    if (!hasBack) {
        const double hint = Length(tangentHint);
        if (hint > kShortVector)
            return tangentHint * (1.0 / hint);
        return hasForward ? forward : Vec2{0.0, 1.0};
    }
    if (hasForward) {
        const Vec2 sum = back + forward;
        const double len = Length(sum);
        return len > kShortVector ? sum * (1.0 / len) : forward;
    }
    return back;
}

// p(t) = h00 p0 + h10 l T0 + h01 p1 + h11 l T1, l the segment's length:
// h00 = 2t^3 - 3t^2 + 1, h10 = t^3 - 2t^2 + t, h01 = 3t^2 - 2t^3, h11 = t^3 - t^2.
Vec2 HermiteOnPolyline(const std::vector<Vec2>& polyline, const Vec2& tangentHint, int segment, double t)
{
    if (polyline.empty())
        return {};
    if (polyline.size() == 1)
        return polyline[0];
    const int last = int(std::min<size_t>(polyline.size() - 2, size_t(INT32_MAX - 1)));
    const int i = std::clamp(segment, 0, last);
    const Vec2 p0 = polyline[size_t(i)], p1 = polyline[size_t(i) + 1];
    const double len = Length(p1 - p0);
    const Vec2 t0 = PolylineTangent(polyline, tangentHint, i);
    const Vec2 t1 = PolylineTangent(polyline, tangentHint, i + 1);
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h01 = 3.0 * t2 - 2.0 * t3;
    const double h11 = t3 - t2;
    return h00 * p0 + (h10 * len) * t0 + h01 * p1 + (h11 * len) * t1;
}

} // namespace zub

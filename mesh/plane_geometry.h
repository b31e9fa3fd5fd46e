// plane_geometry.h: the few plane measures the mesh sources share (tracing,
// outline clean-up, lattice placement, triangulation). Internal to mesh/;
// other folders have their own.
#pragma once

#include "base/types.h"
#include "common/numeric.h"

namespace zub {

inline double LengthSq(Vec2 v) { return v.x * v.x + v.y * v.y; }

// Squared distance from p to the segment a-b, the projection parameter held
// to the segment (a zero-length segment counts from a).
inline double SegmentDistanceSq(Vec2 p, Vec2 a, Vec2 b)
{
    const Vec2 d = b - a;
    const double len2 = LengthSq(d);
    const double t = len2 > 0.0 ? Clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
    return LengthSq(p - (a + t * d));
}

} // namespace zub

// vec3.h: the 3D points and vectors of the chain solver (composition space).
// Small inline helpers only; the simulation's 2D plane work uses Vec2.
#pragma once

#include "base/maths.h"
#include "sim/types.h"

#include <cmath>

namespace zub {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    bool operator==(const Vec3&) const = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline bool IsFinite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Rodrigues: v turned by angle about the unit axis k.
inline Vec3 RotateAbout(Vec3 v, Vec3 k, double angle)
{
    double s, c;
    SinCos(angle, s, c);
    return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0 - c));
}

inline double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }
inline bool IsFinite(Vec2 a) { return std::isfinite(a.x) && std::isfinite(a.y); }

} // namespace zub

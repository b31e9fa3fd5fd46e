// types.h: the plain value types every folder shares: points, integer
// rectangles, image views, the two affine maps, the parallel-for callable and
// one layer's physics settings.
//
// They are records without behaviour of their own, except the affine maps'
// inverse and plane coordinates (types.cpp) and Dynamics::SettleSeconds,
// which belongs to the chain physics and is defined with it
// (sim/time_windows.cpp): a caller that fills a Dynamics without asking for
// its settle time links nothing beyond this folder.
#pragma once

#include <cstdint>
#include <functional>

namespace zub {

// A point or vector in layer (or composition) pixels.
struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const Vec2&) const = default;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(double s, Vec2 a) { return {a.x * s, a.y * s}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Integer rectangle; right and bottom are exclusive. Empty when
// left >= right or top >= bottom.
struct IRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const IRect&) const = default;
};

// A view of a host image: A, R, G, B pixels with straight alpha; 16-bit
// channels run 0 to 32768, 32-bit channels are floats.
struct ImageRef {
    void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowBytes = 0;
    int32_t bitsPerChannel = 8;  // 8, 16 or 32
};

// Runs body(0) .. body(n - 1), possibly on several threads at once, and
// returns when all have run.
using ParallelFor = std::function<void(int32_t n, const std::function<void(int32_t)>& body)>;

// Layer space to output pixels: x' = a x + b y + c, y' = d x + e y + f.
struct Affine2 {
    double a = 1.0, b = 0.0, c = 0.0;
    double d = 0.0, e = 1.0, f = 0.0;

    // The inverse map; false, with `out` unwritten, when this map is singular
    // (|determinant| not above 1e-12) or not finite.
    bool Invert(Affine2& out) const;

    bool operator==(const Affine2&) const = default;
};

// Layer space to composition space at one frame: p' = M p + t, a layer point
// (x, y) taken as (x, y, 0). Column 0 is the image of the layer's x axis,
// column 1 that of its y axis.
struct Affine3 {
    double m00 = 1.0, m01 = 0.0, m02 = 0.0;
    double m10 = 0.0, m11 = 1.0, m12 = 0.0;
    double m20 = 0.0, m21 = 0.0, m22 = 1.0;
    double tx = 0.0, ty = 0.0, tz = 0.0;

    // Least-squares layer-plane coordinates (u, v) of a composition point.
    // False, with u and v unwritten, when the first two columns are
    // degenerate; false when u or v is not finite.
    bool PlaneCoords(double px, double py, double pz, double& u, double& v) const;

    bool operator==(const Affine3&) const = default;
};

// One layer's physics settings. Percent values are 0 to 100 in the user's
// terms; every reader clamps what it uses, the record keeps what it was given.
struct Dynamics {
    // Defaults are those of a newly applied effect.
    double inertia = 85.0;
    double strength = 20.0;
    double damping = 15.0;
    double mass = 1.0;
    double stretch = 0.0;
    double tipFalloff = 25.0;
    double maxBend = 65.0;            // degrees; 179.999 or more: no limit
    double gravityX = 0.0;
    double gravityY = 0.0;
    double windX = 0.0;
    double windY = 0.0;
    double turbulence = 0.0;
    double turbulenceSize = 200.0;    // composition pixels
    double turbulenceSpeed = 1.0;
    int32_t randomSeed = 1;
    int32_t quality = 1;              // 0 Draft, 1 Normal, 2 High, 3 Best
    double waveAmplitude = 0.0;       // degrees
    double waveFrequency = 1.0;       // cycles per second
    double waveDelay = 0.5;           // seconds from root to tip
    double waveFalloff = 60.0;        // percent, -100 to 100
    double waveOffset = 30.0;         // percent of a cycle
    double waveTimeShift = 0.0;       // seconds

    // Seconds the chains need to settle after a disturbance, 0.5 to 10.
    double SettleSeconds() const;

    bool operator==(const Dynamics&) const = default;
};

} // namespace zub

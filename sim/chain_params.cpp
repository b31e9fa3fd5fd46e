#include "sim/chain_params.h"

#include "base/maths.h"
#include "common/hash.h"
#include "common/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zub {

namespace {

// The spring's phase advance per sub-step stays at most this many radians.
constexpr double kMaxPhasePerSubstep = 0.35;
constexpr int32_t kMaxCompiledSubsteps = 64;
// Settings in the user's units are used at this scale (pixels per second).
constexpr double kForceScale = 20.0;
constexpr double kMaxForce = 1e5;
constexpr double kNoBendFromDegrees = 179.999;

constexpr uint32_t kSeedMultiplier = 0x8da6b343u;

// A setting that is not a number counts as 0 before its range is applied.
double ClampOrZero(double v, double lo, double hi)
{
    return std::isnan(v) ? Clamp(0.0, lo, hi) : Clamp(v, lo, hi);
}

// Three hashed bits of the seed as a place in [0, 1000).
double NoiseOffset(uint32_t v)
{
    const uint32_t h = MixHash32(v);
    return double((h & 0xffffffu) ^ (h >> 16)) * 0x1p-24 * 1000.0;
}

} // namespace

ChainParams CompileChainParams(const Dynamics& dyn, int32_t dims, double fps, int32_t chainIndex)
{
    ChainParams p;
    p.dims = dims == 3 ? 3 : 2;
    p.fps = fps > 0.0 && std::isfinite(fps) ? fps : 30.0;

    // The spring: K = 16 pi s^1.1, the same constants as Dynamics::SettleSeconds.
    const double s = Clamp(dyn.strength, 0.0, 100.0) / 100.0;
    const double d = Clamp(dyn.damping, 0.0, 100.0) / 100.0;
    p.stiffness = s > 0.0 ? 16.0 * std::numbers::pi * Pow(s, 1.1) : 0.0;
    p.inverseMass = dyn.mass >= 0.05 ? 1.0 / std::min(dyn.mass, 50.0) : 20.0;
    p.tipFalloff = Clamp(dyn.tipFalloff, 0.0, 100.0) / 100.0;
    p.dampingRatio = 0.9 * d + 0.2;
    const double c = 3.0 * d + 0.2;
    const double omegaMid = p.stiffness * std::sqrt(p.inverseMass) * (1.0 - p.tipFalloff / 2.0);
    p.drag = c + std::max(0.0, 2.0 * (0.6 - (p.dampingRatio * omegaMid + c / 2.0)));
    p.carry = 1.0 - Clamp(dyn.inertia, 0.0, 100.0) / 100.0;

    // Enough sub-steps that the stiffest spring turns at most 0.35 radian per
    // sub-step, never fewer than Quality asks for, never more than 64.
    const double r = std::ceil(p.stiffness * std::sqrt(p.inverseMass) / (kMaxPhasePerSubstep * p.fps));
    const int32_t quality = int32_t(Clamp(double(dyn.quality), 0.0, 3.0));
    const double least = double(1 << quality);
    double steps = std::max(least, r);
    if (steps < 2.0)
        steps = 1.0;
    p.subSteps = int32_t(std::min(steps, double(kMaxCompiledSubsteps)));

    p.gravity = {kForceScale * ClampOrZero(dyn.gravityX, -kMaxForce, kMaxForce),
                 kForceScale * ClampOrZero(dyn.gravityY, -kMaxForce, kMaxForce), 0.0};
    p.wind = {kForceScale * ClampOrZero(dyn.windX, -kMaxForce, kMaxForce),
              kForceScale * ClampOrZero(dyn.windY, -kMaxForce, kMaxForce), 0.0};
    p.turbulence = dyn.turbulence > 0.0 ? kForceScale * std::min(dyn.turbulence, kMaxForce) : 0.0;
    p.inverseTurbulenceSize = dyn.turbulenceSize >= 1.0 ? 1.0 / std::min(dyn.turbulenceSize, 1e6) : 1.0;
    p.turbulenceSpeed = ClampOrZero(dyn.turbulenceSpeed, -1000.0, 1000.0);

    const uint32_t seed = uint32_t(dyn.randomSeed);
    const uint32_t a = seed * kSeedMultiplier;
    p.noiseOffset = {NoiseOffset(a ^ 0x2c7bf1ccu), NoiseOffset(a ^ 0x451ba03u), NoiseOffset(a ^ 0x5c278242u)};
    const uint32_t v = MixHash32(((seed + 7919u * uint32_t(chainIndex)) * kSeedMultiplier) ^ 0x6d9d0c55u);
    p.noiseSeed = int32_t((v & 0x7fffffffu) ^ (v >> 16));

    // A Max Bend that is not a number sets no limit.
    const double bend = std::isnan(dyn.maxBend) ? 180.0 : Clamp(dyn.maxBend, 0.0, 180.0);
    p.bendLimit = bend >= kNoBendFromDegrees ? ChainParams::kNoBendLimit : bend * std::numbers::pi / 180.0;
    p.stretch = Clamp(dyn.stretch, 0.0, 100.0) / 100.0;
    return p;
}

// The rest chain goes through the root pose's rotation, then the layer's
// transform: U and V are the images of the posed x and y axes.
RootFrame ComputeRootFrame(Vec2 p, int32_t dims, const Affine3& a, const RootPose* pose)
{
    double c = 1.0, s = 0.0;
    if (pose && pose->valid) {
        SinCos(pose->angle, s, c);
        const Vec2 q = p - pose->pivot;
        p = {pose->x + (c * q.x - s * q.y), pose->y + (s * q.x + c * q.y)};
    }
    const bool is3d = dims == 3;
    RootFrame f;
    f.origin = {a.m00 * p.x + a.m01 * p.y + a.tx, a.m10 * p.x + a.m11 * p.y + a.ty,
                is3d ? a.m20 * p.x + a.m21 * p.y + a.tz : 0.0};
    f.u = {a.m00 * c + a.m01 * s, a.m10 * c + a.m11 * s, is3d ? a.m20 * c + a.m21 * s : 0.0};
    f.v = {a.m01 * c - a.m00 * s, a.m11 * c - a.m10 * s, is3d ? a.m21 * c - a.m20 * s : 0.0};
    return f;
}

// Polar split of [U V]: S = sqrt(G) for the Gram matrix G = [a l; l b],
//   sqrt(G) = (G + r I) / t, r = sqrt(det G), t = sqrt(trace G + 2 r),
// and [r0 r1] = [U V] S^-1, S^-1 = [s22 -s12; -s12 s11] / r (det S = r).
DecomposedFrame DecomposeRootFrame(const RootFrame& f)
{
    DecomposedFrame d;
    d.origin = f.origin;
    if (!IsFinite(f.origin))
        return d;
    const double a = Dot(f.u, f.u);
    const double b = Dot(f.v, f.v);
    const double h = a + b;
    if (!(h > 1e-200) || !std::isfinite(h))
        return d;
    const double l = Dot(f.u, f.v);
    const double det = a * b - l * l;
    if (!(det > 1e-10 * h * h))
        return d;
    const double r = std::sqrt(det);
    const double t = std::sqrt(h + 2.0 * r);
    d.s11 = (a + r) / t;
    d.s12 = l / t;
    d.s22 = (b + r) / t;
    d.r0 = (f.u * d.s22 - f.v * d.s12) / r;
    d.r1 = (f.v * d.s11 - f.u * d.s12) / r;
    d.normal = Cross(d.r0, d.r1);
    d.sign = d.normal.z >= 0.0 ? 1 : -1;
    d.valid = true;
    return d;
}

} // namespace zub

/*
 * Evaluates seeded 3D gradient noise at one point. The coordinates are clamped and split into an
 * integer lattice cell and a fractional offset. Each of the cell's eight corners gets a gradient
 * chosen by hashing the corner's integer coordinates with the seed, and that gradient is dotted
 * with the offset from the corner. The eight results are blended with a quintic fade, first along
 * x, then y, then z.
 */
#include "sim/noise.h"

#include "common/hash.h"
#include "common/numeric.h"

#include <cmath>

namespace zub {

namespace {

// Keeps every floored coordinate well inside the int32_t range, so the conversion to a lattice
// index below stays defined.
constexpr double kMaxCoordinate = 1e9;

double Fade(double t)
{
    // This is 6t^5 - 15t^4 + 10t^3, which is 0 at t = 0 and 1 at t = 1, with zero first and second
    // derivatives at both ends. For example, t = 0.5 gives 0.125 * (0.5 * (3 - 15) + 10) = 0.5.
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double Lerp(double a, double b, double t)
{
    return a + t * (b - a);
}

// One of twelve edge directions of a cube (four repeated), chosen by the low
// four bits of the corner's hash, dotted with the offset from that corner.
double Gradient(uint32_t h, double x, double y, double z)
{
    h &= 15u;
    const double u = h < 8u ? x : y;
    const double v = h < 4u ? y : (h == 12u || h == 14u ? x : z);
    return ((h & 1u) ? -u : u) + ((h & 2u) ? -v : v);
}

} // namespace

double GradientNoise3(double x, double y, double z, uint32_t seed)
{
    x = Clamp(x, -kMaxCoordinate, kMaxCoordinate);
    y = Clamp(y, -kMaxCoordinate, kMaxCoordinate);
    z = Clamp(z, -kMaxCoordinate, kMaxCoordinate);
    const double x0 = std::floor(x), y0 = std::floor(y), z0 = std::floor(z);
    // Going through int32_t keeps negative cells distinct. For example, floor(-0.25) = -1 becomes
    // 0xffffffff, and X + 1 then wraps to 0, the neighbouring cell.
    const uint32_t X = uint32_t(int32_t(x0)), Y = uint32_t(int32_t(y0)), Z = uint32_t(int32_t(z0));
    const double fx = x - x0, fy = y - y0, fz = z - z0;

    auto corner = [&](uint32_t i, uint32_t j, uint32_t k) {
        const uint32_t h =
            LatticeHash32(seed ^ (X + i) * 0x8da6b343u ^ (Y + j) * 0xd8163841u ^ (Z + k) * 0xcb1ab31fu);
        // Each corner dots its gradient with the offset from that corner to the point. At a
        // lattice point the offset to corner (0,0,0) is zero and the fade weights are 0, so the
        // result is exactly 0.
        return Gradient(h, fx - double(i), fy - double(j), fz - double(k));
    };
    const double u = Fade(fx), v = Fade(fy), w = Fade(fz);
    const double x00 = Lerp(corner(0, 0, 0), corner(1, 0, 0), u);
    const double x10 = Lerp(corner(0, 1, 0), corner(1, 1, 0), u);
    const double x01 = Lerp(corner(0, 0, 1), corner(1, 0, 1), u);
    const double x11 = Lerp(corner(0, 1, 1), corner(1, 1, 1), u);
    return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

} // namespace zub

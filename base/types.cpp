#include "base/types.h"

#include <algorithm>
#include <cmath>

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

// Least squares on the plane spanned by c0, c1 through t:
//   [A F; F B] (u, v) = ((P - t).c0, (P - t).c1), A = c0.c0, B = c1.c1, F = c0.c1
bool Affine3::PlaneCoords(double px, double py, double pz, double& u, double& v) const
{
    const double A = m00 * m00 + m10 * m10 + m20 * m20;
    const double B = m01 * m01 + m11 * m11 + m21 * m21;
    const double F = m00 * m01 + m10 * m11 + m20 * m21;
    const double det = A * B - F * F;
    if (!(std::fabs(det) > std::max(A * B, 1.0) * 1e-18))
        return false;
    const double qx = px - tx, qy = py - ty, qz = pz - tz;
    const double q0 = qx * m00 + qy * m10 + qz * m20;
    const double q1 = qx * m01 + qy * m11 + qz * m21;
    u = (B * q0 - F * q1) / det;
    v = (A * q1 - F * q0) / det;
    return std::isfinite(u) && std::isfinite(v);
}

} // namespace zub

// Clamping and integer conversion that stay defined for every double:
// NaN, infinities and huge values never reach an undefined conversion.
#pragma once

#include <cmath>
#include <cstdint>

namespace zub {

// lo <= result <= hi; NaN gives lo.
inline double Clamp(double v, double lo, double hi)
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

// v when finite, else the fallback.
inline double FiniteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// An integral double (after floor, ceil or round) to int64, saturating;
// NaN gives 0.
inline int64_t SaturateToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(v);
}

inline int32_t SaturateToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// llround that cannot overflow: halves away from zero.
inline int64_t RoundToInt64(double v) { return SaturateToInt64(std::round(v)); }
inline int32_t RoundToInt32(double v) { return SaturateToInt32(std::round(v)); }

} // namespace zub

// The functions of maths.h. Each reduces its argument to a short interval by
// exact steps, evaluates a series there with the leading terms carried in two
// doubles (hi + lo) where one would lose a bit, and rounds once at the end.
// Errors are measured by base/maths_test.cpp against long double.
//
// Contents
//   [HELPERS]  bits, exact products and sums
//   [EXP]      Exp, and exp(x + xl) for Pow
//   [LOG]      Ln, and log x in two doubles for Pow
//   [POW]      Pow
//   [HYPOT]    Hypot
//   [ATAN2]    Atan2
//   [SINCOS]   argument reduction, the two kernels, Sin, Cos, SinCos
#include "base/maths.h"

#include "base/maths_tables.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zub {
namespace {

using namespace maths_tables;

// [HELPERS] ------------------------------------------------------------------

constexpr uint64_t kSignMask = 0x8000000000000000ull;
constexpr uint64_t kExponentMask = 0x7ff0000000000000ull;
constexpr uint64_t kFractionMask = 0x000fffffffffffffull;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The helpers below are small and on every path: inlined whatever the
// compiler's own estimate, so the library's speed does not hang on it.
#define ZUB_MATHS_INLINE [[gnu::always_inline]] inline

// Adding and taking away 1.5 * 2^52 rounds |z| < 2^51 to an integer.
constexpr double kRoundShift = 0x1.8p52;

ZUB_MATHS_INLINE uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
ZUB_MATHS_INLINE double FromBits(uint64_t b) { return std::bit_cast<double>(b); }
ZUB_MATHS_INLINE double Abs(double x) { return FromBits(Bits(x) & ~kSignMask); }
ZUB_MATHS_INLINE bool IsNaN(double x) { return (Bits(x) & ~kSignMask) > kExponentMask; }
ZUB_MATHS_INLINE bool IsInf(double x) { return (Bits(x) & ~kSignMask) == kExponentMask; }
ZUB_MATHS_INLINE bool SignBit(double x) { return (Bits(x) & kSignMask) != 0; }
// Tests on the bits, which denormals-are-zero leaves alone: under it a
// subnormal number compares equal to zero.
ZUB_MATHS_INLINE bool IsZero(double x) { return (Bits(x) & ~kSignMask) == 0; }
ZUB_MATHS_INLINE bool IsSubnormal(double x) { return (Bits(x) & ~kSignMask) - 1 < kFractionMask; }
ZUB_MATHS_INLINE double Negate(double x, bool negative) { return negative ? -x : x; }
// The biased exponent field: 0 for zeros and subnormals.
ZUB_MATHS_INLINE int ExponentField(double x) { return int((Bits(x) >> 52) & 0x7ff); }
// 2^e for e in [-1022, 1023].
ZUB_MATHS_INLINE double TwoTo(int e) { return FromBits(uint64_t(e + 1023) << 52); }

// x 2^k for a subnormal x other than zero and 51 < k < 1000, exactly, by
// integer steps: a product would read x as zero under denormals-are-zero.
// With x = m 2^-1074 and m's top bit at `top`, x 2^k = (m / 2^top) 2^(top + k - 1074).
ZUB_MATHS_INLINE double ScaleSubnormal(double x, int k)
{
    const uint64_t b = Bits(x);
    const uint64_t m = b & kFractionMask;
    const int top = 63 - std::countl_zero(m);
    const uint64_t exponent = uint64_t(top + k - 51) << 52;
    return FromBits((b & kSignMask) | exponent | ((m << (52 - top)) & kFractionMask));
}

// x 2^k exactly, whatever the floating-point mode, for x and x 2^k normal
// or zero, or x subnormal as ScaleSubnormal takes it.
ZUB_MATHS_INLINE double ScaleExactly(double x, int k, double twoToK)
{
    return IsSubnormal(x) ? ScaleSubnormal(x, k) : x * twoToK;
}

struct DoubleDouble {
    double hi, lo;
};

// Veltkamp's split: hi holds the upper 26 bits of a and lo the rest, exactly
// (for |a| below 2^995).
ZUB_MATHS_INLINE void Split(double a, double& hi, double& lo)
{
    const double t = 134217729.0 * a;  // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

// a b = hi + lo exactly (Dekker), for |a|, |b| below 2^995 and no underflow.
ZUB_MATHS_INLINE DoubleDouble TwoProduct(double a, double b)
{
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    const double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// a + b = hi + lo exactly (Knuth), whatever their sizes.
ZUB_MATHS_INLINE DoubleDouble TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The same when |a| >= |b| or a is zero (Dekker).
ZUB_MATHS_INLINE DoubleDouble FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// c[B] + c[B+1] x + ... + c[B+L-1] x^(L-1), from xp[k] = x^(2^k).
template <size_t B, size_t L, size_t N>
ZUB_MATHS_INLINE double EstrinPart(const double (&c)[N], const double* xp)
{
    if constexpr (L == 1) {
        return c[B];
    } else {
        constexpr size_t H = std::bit_floor(L - 1);  // the largest power of 2 below L
        return EstrinPart<B, H>(c, xp) + xp[std::countr_zero(H)] * EstrinPart<B + H, L - H>(c, xp);
    }
}

// c[0] + c[1] x + ... + c[N-1] x^(N-1) by Estrin's scheme: neighbours in
// pairs, then pairs of pairs, so the chain of dependent operations is about
// 2 log2 N long instead of Horner's 2 N. The order is fixed, so are the bits.
template <size_t N>
ZUB_MATHS_INLINE double Estrin(const double (&c)[N], double x)
{
    static_assert(N <= 16);
    double xp[4];
    xp[0] = x;
    xp[1] = x * x;
    xp[2] = xp[1] * xp[1];
    xp[3] = xp[2] * xp[2];
    return EstrinPart<0, N>(c, xp);
}

// [EXP] ----------------------------------------------------------------------

// exp(x + xl) for x in [-746, 710] and |xl| at most half an ulp of x.
//   x = k ln2/128 + r, |r| <= ln2/256;  exp(x) = 2^(k/128) exp(r)
// The 35-bit step makes k * kExpStepHi exact and x - k * kExpStepHi exact
// (Sterbenz); exp(r) - 1 = p to 2^-61 relative; the result rounds once.
ZUB_MATHS_INLINE double ExpCore(double x, double xl)
{
    const double kd = (x * kExpScale + kRoundShift) - kRoundShift;
    const int64_t k = int64_t(kd);
    const double r = ((x - kd * kExpStepHi) - kd * kExpStepLo) + xl;
    const double p = r + r * r * Estrin(kExpSeries, r);
    const Pair& t = kExpTable[k & ((1 << kExpBits) - 1)];
    const double lo = t.lo + t.hi * p;  // 2^(j/128) exp(r) = t.hi + lo
    const int e = int(k >> kExpBits);   // arithmetic shift: floor(k / 128)
    if (e > -1022 || (e == -1022 && t.hi + lo >= 1.0)) {
        if (e > 1023)  // what is left may still be finite: scale in two steps
            return (t.hi + lo) * 2.0 * TwoTo(e - 1);
        return (t.hi + lo) * TwoTo(e);
    }
    // A subnormal result: round once on its own grid. With D = 2^(-1022-e),
    // D + (t.hi + lo) has the subnormal grid as its ulp.
    const double big = FromBits(uint64_t(-e + 1) << 52);  // 2^(-1022-e)
    const DoubleDouble s = TwoSum(big, t.hi);
    const double rounded = s.hi + (s.lo + lo);
    return ((rounded - big) * TwoTo(e + 200)) * 0x1p-200;
}

// [LOG] ----------------------------------------------------------------------

// x = 2^e z, z in [0.707, 1.414), and with invC = 1/c from the table
//   log x = e ln2 + log c + log(1 + r),  r = z invC - 1,  |r| < 2^-7
// Taking kLogStart's bits from x's gives e in the exponent field and the
// interval in the next 7 bits, without a branch. r is exact in two pieces:
// zh, the top 43 bits of z, times the 10-bit invC is exact, and so is
// zh invC - 1 (Sterbenz); rl = (z - zh) invC is exact too. Near x = 1,
// invC = 1 and r = z - 1.
struct LogReduction {
    double e, rh, rl;
    const LogEntry* entry;
};

// For finite x > 0.
ZUB_MATHS_INLINE LogReduction ReduceLog(double x)
{
    uint64_t b = Bits(x);
    int64_t scaled = 0;
    if (b < 0x0010000000000000ull) {  // subnormal: scale into the normal range
        b = Bits(ScaleSubnormal(x, 54));
        scaled = 54;
    }
    const uint64_t offset = b - kLogStart;
    const LogEntry& t = kLogTable[(offset >> 45) & 127];
    const int64_t e = (int64_t(offset) >> 52) - scaled;  // arithmetic shift: floor
    const double z = FromBits(b - (offset & 0xfff0000000000000ull));
    const double zh = FromBits(Bits(z) & ~uint64_t(0x3ff));
    return {double(e), zh * t.invC - 1.0, (z - zh) * t.invC, &t};
}

// log(1 + r) - r + r^2/2 = r^3 (1/3 - r/4 + ... - r^7/10), to 2^-70 of r.
ZUB_MATHS_INLINE double LogTail(double r, double r2) { return r * r2 * Estrin(kLogSeries, r); }

// log x = hi + lo to about 2^-68 relative, for finite x > 0: the sum of
// the reduction's pieces in two doubles, with r^2 exact.
ZUB_MATHS_INLINE DoubleDouble LnCore(double x)
{
    const LogReduction d = ReduceLog(x);
    const DoubleDouble r = TwoSum(d.rh, d.rl);  // rh and rl may nearly cancel
    double h, l;
    Split(r.hi, h, l);
    const double sq = r.hi * r.hi;
    const double sqe = ((h * h - sq) + 2.0 * h * l) + l * l;  // r.hi^2 = sq + sqe
    // e kLn2Hi + logHi is exact (both on the grid of 2^-42), and it is 0 or
    // larger than r.
    const DoubleDouble s = FastTwoSum(d.e * kLn2Hi + d.entry->logHi, r.hi);
    const DoubleDouble u = FastTwoSum(s.hi, -0.5 * sq);
    const double lo = s.lo + u.lo + r.lo - (0.5 * sqe + r.hi * r.lo) + LogTail(r.hi, sq) +
                      (d.e * kLn2Lo + d.entry->logLo);
    return FastTwoSum(u.hi, lo);
}

// [POW] ----------------------------------------------------------------------

enum class Parity { NotInteger, Odd, Even };

Parity IntegerParity(double y)
{
    const int e = ExponentField(y) - 1023;
    if (e < 0)
        return Parity::NotInteger;  // 0 < |y| < 1 (zero is handled before)
    if (e > 52)
        return Parity::Even;
    const uint64_t m = (Bits(y) & kFractionMask) | (1ull << 52);
    const int fractionBits = 52 - e;
    if (m & ((1ull << fractionBits) - 1))
        return Parity::NotInteger;
    return (m >> fractionBits) & 1 ? Parity::Odd : Parity::Even;
}

// [ATAN2] --------------------------------------------------------------------

// atan(num/den) as hi + lo, for finite 0 < num <= den: hi + lo rounds to
// within 0.6 ulp, and the pair keeps enough bits to be added to pi/2 or pi.
ZUB_MATHS_INLINE DoubleDouble AtanRatio(double num, double den)
{
    int en = ExponentField(num), ed = ExponentField(den);
    if (ed - en > 31)  // num/den < 2^-31: atan t = t (1 - t^2/3 ...) rounds as t
        return {num / den, 0.0};
    if (ed > 1023 + 500) {  // keep the splits and products in range
        num *= 0x1p-600;
        den *= 0x1p-600;
    } else if (ed < 1023 - 500) {  // num or both may be subnormal
        num = ScaleExactly(num, 600, 0x1p600);
        den = ScaleExactly(den, 600, 0x1p600);
    }
    const double inv = 1.0 / den;
    const double t = num * inv;
    if (t < 0.0625) {
        // atan t = t + t^3 P(t^2) with t = t + tlo exactly enough: the
        // residual num - t den is exact (Dekker, then Sterbenz).
        double th, tl, dh, dl;
        Split(t, th, tl);
        Split(den, dh, dl);
        const double p = t * den;
        const double pe = ((th * dh - p) + th * dl + tl * dh) + tl * dl;
        const double tlo = ((num - p) - pe) * inv;
        const double z = t * t;
        return {t, tlo + t * z * Estrin(kAtanSeries, z)};
    }
    // atan t = atan c + atan u, c = j/256 the nearest step, |u| <= 2^-9:
    //   u = (t - c)/(1 + t c) = (num - c den)/(den + c num)
    // num - c dh is exact (c has 9 bits, dh 26; Sterbenz), so u is good to a
    // few ulps of itself, 2^-5 of the result at most.
    const int j = int(t * 256.0 + 0.5);
    const double c = j * (1.0 / 256.0);
    double dh, dl;
    Split(den, dh, dl);
    const double n = (num - c * dh) - c * dl;
    const double u = n / (den + c * num);
    const double z = u * u;
    const Pair& a = kAtanTable[j - kAtanFirst];
    return {a.hi, a.lo + (u + u * z * (kAtanSeries[0] + z * kAtanSeries[1]))};
}

// [SINCOS] -------------------------------------------------------------------

// Payne and Hanek's reduction for |x| >= 2^20: x 2/pi = q + f from the bits
// of 2/pi, in integers. With x = m 2^e (m of 53 bits), the bits b_i of 2/pi
// (b_1 first after the point) add m 2^(e-i) to x 2/pi; those with i <= e - 2
// add multiples of 4, which leave sin and cos alone, so only 224 bits from
// i = max(1, e - 1) on are used, and the ones after them add under 2^-169.
int ReduceHuge(double x, double& r, double& rl)
{
    const uint64_t b = Bits(x);
    const int e = int((b >> 52) & 0x7ff) - 1075;
    const uint64_t m = (b & kFractionMask) | (1ull << 52);
    const int first = e - 1 > 1 ? e - 1 : 1;
    constexpr int kWords = 7;
    uint32_t w[kWords];  // bits first .. first + 223, least significant word first
    {
        const int start = first - 1, word = start / 32, shift = start % 32;
        for (int k = 0; k < kWords; ++k) {
            const int at = word + (kWords - 1 - k);
            const uint32_t high = kTwoOverPiBits[at], low = kTwoOverPiBits[at + 1];
            w[k] = shift == 0 ? high : (high << shift) | (low >> (32 - shift));
        }
    }
    // F = m W in 32-bit limbs; x 2/pi (less multiples of 4) = F 2^-fraction.
    uint64_t f[kWords + 3] = {};
    const uint64_t ml = m & 0xffffffffu, mh = m >> 32;
    for (int k = 0; k < kWords; ++k) {
        const uint64_t lo = w[k] * ml, hi = w[k] * mh;
        f[k] += lo & 0xffffffffu;
        f[k + 1] += (lo >> 32) + (hi & 0xffffffffu);
        f[k + 2] += hi >> 32;
    }
    for (int k = 0; k + 1 < kWords + 3; ++k) {
        f[k + 1] += f[k] >> 32;
        f[k] &= 0xffffffffu;
    }
    const int fraction = first + 32 * kWords - 1 - e;  // 222 to 256 bits
    auto bits32 = [&](int at) {  // bits at .. at + 31 of F
        const int limb = at / 32, shift = at % 32;
        const uint64_t v = shift == 0 ? f[limb] : (f[limb] >> shift) | (f[limb + 1] << (32 - shift));
        return uint32_t(v);
    };
    int q = int(bits32(fraction) & 3);
    // The top 192 bits of the fraction, most significant word first.
    uint32_t g[6];
    for (int k = 0; k < 6; ++k)
        g[k] = bits32(fraction - 32 * (k + 1));
    const bool upper = (g[0] >> 31) != 0;
    if (upper) {  // f >= 1/2: take f - 1 and the next quadrant
        ++q;
        uint64_t borrow = 0;
        for (int k = 5; k >= 0; --k) {  // 2^192 - g
            const uint64_t taken = uint64_t(g[k]) + borrow;
            g[k] = uint32_t(0 - taken);
            borrow = taken != 0;
        }
    }
    int lead = 0;
    while (lead < 4 && g[lead] == 0)
        ++lead;
    if (g[lead] == 0 && g[lead + 1] == 0) {  // no double is this close to a multiple of pi/2
        r = rl = 0.0;
        return SignBit(x) ? -q : q;
    }
    uint64_t a = (uint64_t(g[lead]) << 32) | (lead + 1 < 6 ? g[lead + 1] : 0);
    uint64_t c = (lead + 2 < 6 ? uint64_t(g[lead + 2]) << 32 : 0) | (lead + 3 < 6 ? g[lead + 3] : 0);
    const int zeros = std::countl_zero(a);  // a is not 0: |f| >= 2^-62
    if (zeros > 0) {
        a = (a << zeros) | (c >> (64 - zeros));
        c <<= zeros;
    }
    // |f| = (a + c 2^-64) 2^-(64 + 32 lead + zeros); a's top 53 bits are exact.
    const double fh = double(a & ~uint64_t(0x7ff));
    const double fl = double(a & 0x7ff) + double(c >> 11) * 0x1p-53;
    const double scale = TwoTo(-64 - 32 * lead - zeros);
    const double sh = fh * scale, sl = fl * scale;
    const DoubleDouble p = TwoProduct(sh, kHalfPi.hi);
    const DoubleDouble v = FastTwoSum(p.hi, p.lo + (sh * kHalfPi.lo + sl * kHalfPi.hi));
    const bool negative = upper != SignBit(x);
    r = Negate(v.hi, negative);
    rl = Negate(v.lo, negative);
    return SignBit(x) ? -q : q;
}

// x = q pi/2 + r + rl with |r| <= pi/4 (a hair more), for finite |x| >= 2^-27.
int Reduce(double x, double& r, double& rl)
{
    const double ax = Abs(x);
    if (ax <= kQuarterPi.hi) {
        r = x;
        rl = 0.0;
        return 0;
    }
    if (ax < 0x1p20) {
        // Cody and Waite: pi/2 in pieces of 33 bits, so k * piece is exact
        // for k < 2^20, and x - k * kHalfPi1 is exact (Sterbenz).
        const double kd = (x * kTwoOverPi + kRoundShift) - kRoundShift;
        const double t = x - kd * kHalfPi1;
        DoubleDouble s = TwoSum(t, -kd * kHalfPi2);
        const DoubleDouble s3 = TwoSum(s.hi, -kd * kHalfPi3);
        const double lo = (s.lo + s3.lo) - kd * kHalfPi4;
        s = FastTwoSum(s3.hi, lo);
        r = s.hi;
        rl = s.lo;
        return int(int64_t(kd));
    }
    return ReduceHuge(x, r, rl);
}

// sin(r + rl) = r + r^3 S(r^2) + rl (1 - r^2/2) for |r| <= pi/4: the
// polynomial term is at most a ninth of the result, so its few ulps of
// rounding add under 0.3 ulp to the final rounding's half.
ZUB_MATHS_INLINE double SinKernel(double r, double rl)
{
    const double z = r * r;
    return r + (r * z * Estrin(kSinSeries, z) + rl * (1.0 - 0.5 * z));
}

// cos(r + rl) = 1 - r^2/2 + r^4 C(r^2) - r rl, with 1 - r^2/2 carried exactly.
ZUB_MATHS_INLINE double CosKernel(double r, double rl)
{
    const DoubleDouble z = TwoProduct(r, r);
    const double hz = 0.5 * z.hi;
    const double w = 1.0 - hz;
    const double corr = ((1.0 - w) - hz) - 0.5 * z.lo - r * rl;
    return w + (corr + z.hi * z.hi * Estrin(kCosSeries, z.hi));
}

enum Want { kSine = 1, kCosine = 2 };

void SinCosCore(double x, int want, double& sine, double& cosine)
{
    if (IsNaN(x) || IsInf(x)) {
        sine = cosine = x - x;
        return;
    }
    if (Abs(x) < 0x1p-27) {  // sin x = x (1 - x^2/6), cos x = 1 - x^2/2 round to x and 1
        sine = x;
        cosine = 1.0;
        return;
    }
    double r, rl;
    const int q = Reduce(x, r, rl) & 3;
    // An odd quadrant swaps the kernels.
    const int needSin = q & 1 ? want & kCosine : want & kSine;
    const int needCos = q & 1 ? want & kSine : want & kCosine;
    const double s = needSin ? SinKernel(r, rl) : 0.0;
    const double c = needCos ? CosKernel(r, rl) : 0.0;
    switch (q) {
    case 0: sine = s; cosine = c; break;
    case 1: sine = c; cosine = -s; break;
    case 2: sine = -s; cosine = -c; break;
    default: sine = -c; cosine = s; break;
    }
}

} // namespace

// [EXP] ----------------------------------------------------------------------

double Exp(double x)
{
    if (IsNaN(x))
        return x + x;
    if (x > 710.0)
        return kInfinity;
    if (x < -746.0)
        return 0.0;
    return ExpCore(x, 0.0);
}

// [LOG] ----------------------------------------------------------------------

double Ln(double x)
{
    if (Bits(x) - 1 >= kExponentMask - 1) {  // not finite and above 0
        if (IsNaN(x))
            return x + x;
        if (IsZero(x))
            return -kInfinity;
        return SignBit(x) ? kNaN : x;
    }
    // As LnCore, but r^2/2 and the small terms in one double: under 2^-60
    // of the result, which rounds once.
    const LogReduction d = ReduceLog(x);
    const DoubleDouble r = TwoSum(d.rh, d.rl);
    const double r2 = r.hi * r.hi;
    const DoubleDouble s = FastTwoSum(d.e * kLn2Hi + d.entry->logHi, r.hi);
    return s.hi + (s.lo + ((r.lo - 0.5 * r2) + (LogTail(r.hi, r2) + (d.e * kLn2Lo + d.entry->logLo))));
}

// [POW] ----------------------------------------------------------------------

// x^y = exp(y log x), with y log x carried in two doubles: an error of d in
// it is a relative error of d in the result, and |y log x| < 746.
double Pow(double x, double y)
{
    if (IsZero(y) || x == 1.0)
        return 1.0;
    if (IsNaN(x) || IsNaN(y))
        return x + y;
    const Parity parity = IntegerParity(y);
    const bool negativeX = SignBit(x);
    const bool odd = negativeX && parity == Parity::Odd;  // the result takes x's sign
    const double ax = Abs(x);
    const bool negativeY = SignBit(y);  // y is not zero
    if (IsInf(y)) {
        if (ax == 1.0)
            return 1.0;
        return (ax < 1.0) == negativeY ? kInfinity : 0.0;
    }
    if (IsZero(ax))
        return Negate(negativeY ? kInfinity : 0.0, odd);
    if (IsInf(x))
        return Negate(negativeY ? 0.0 : kInfinity, odd);
    if (negativeX && parity == Parity::NotInteger)
        return kNaN;
    // |log x| >= 2^-53 for x != 1, so beyond 2^64 the result is 0 or inf;
    // such a y is even, so (-1)^y = 1.
    if (Abs(y) > 0x1p64) {
        if (ax == 1.0)
            return 1.0;
        return Negate((ax > 1.0) != negativeY ? kInfinity : 0.0, odd);
    }
    const DoubleDouble l = LnCore(ax);
    const DoubleDouble p = TwoProduct(y, l.hi);
    const DoubleDouble e = FastTwoSum(p.hi, p.lo + y * l.lo);
    double result;
    if (e.hi > 710.0)
        result = kInfinity;
    else if (e.hi < -746.0)
        result = 0.0;
    else
        result = ExpCore(e.hi, e.lo);
    return Negate(result, odd);
}

// [HYPOT] --------------------------------------------------------------------

// sqrt(a^2 + b^2) with the sum exact in two doubles and one Newton step on
// the rounded root, so the result rounds once. Far-apart sizes give the
// larger; extreme sizes are scaled by 2^600 on the way.
double Hypot(double x, double y)
{
    double a = Abs(x), b = Abs(y);
    if (IsInf(a) || IsInf(b))
        return kInfinity;
    if (IsNaN(a) || IsNaN(b))
        return a + b;
    if (Bits(a) < Bits(b)) {  // the order of the bits is the order of the values
        const double t = a;
        a = b;
        b = t;
    }
    if (IsZero(b))
        return a;
    const int ea = ExponentField(a), eb = ExponentField(b);
    if (ea - eb > 27)  // b/a < 2^-27: a (1 + (b/a)^2/2) rounds to a
        return a;
    double unscale = 1.0;
    if (ea > 1023 + 500) {
        a *= 0x1p-600;
        b *= 0x1p-600;
        unscale = 0x1p600;
    } else if (eb < 1023 - 500) {  // either may be subnormal
        a = ScaleExactly(a, 600, 0x1p600);
        b = ScaleExactly(b, 600, 0x1p600);
        unscale = 0x1p-600;
    }
    const DoubleDouble aa = TwoProduct(a, a), bb = TwoProduct(b, b);
    const DoubleDouble s = TwoSum(aa.hi, bb.hi);
    const double sl = s.lo + aa.lo + bb.lo;
    const double h = std::sqrt(s.hi);  // IEEE rounds sqrt exactly
    const DoubleDouble hh = TwoProduct(h, h);
    const double step = (((s.hi - hh.hi) - hh.lo) + sl) / (2.0 * h);
    if (unscale < 1.0 && h < 0x1p-422) {
        // A subnormal result: round once on its grid, as in ExpCore.
        const DoubleDouble t = TwoSum(0x1p-422, h);
        const double rounded = t.hi + (t.lo + step);
        return (rounded - 0x1p-422) * unscale;
    }
    return (h + step) * unscale;
}

// [ATAN2] --------------------------------------------------------------------

// With t = min/max of |x| and |y|, the angle is atan t, pi/2 - atan t,
// pi - atan t or pi/2 + atan t by octant; the constant and atan t are added
// in two doubles so the result rounds once.
double Atan2(double y, double x)
{
    const bool negativeX = SignBit(x);
    const double ax = Abs(x), ay = Abs(y);
    double angle;
    if (Bits(ax) - 1 < kExponentMask - 1 && Bits(ay) - 1 < kExponentMask - 1) {  // both finite, not 0
        const bool steep = Bits(ay) > Bits(ax);  // AtanRatio needs num <= den in every mode
        const DoubleDouble a = steep ? AtanRatio(ax, ay) : AtanRatio(ay, ax);
        if (!steep && !negativeX) {
            angle = a.hi + a.lo;
        } else {
            const Pair& base = steep ? kHalfPi : kPi;
            const bool subtract = steep != negativeX;
            const DoubleDouble s = FastTwoSum(base.hi, Negate(a.hi, subtract));
            angle = s.hi + (s.lo + (base.lo + Negate(a.lo, subtract)));
        }
    } else if (IsNaN(x) || IsNaN(y)) {
        return x + y;
    } else if (IsZero(ay)) {
        angle = negativeX ? kPi.hi : 0.0;
    } else if (IsZero(ax)) {
        angle = kHalfPi.hi;
    } else if (IsInf(ay)) {
        angle = IsInf(ax) ? (negativeX ? kThreeQuarterPi.hi : kQuarterPi.hi) : kHalfPi.hi;
    } else {  // x infinite, y finite
        angle = negativeX ? kPi.hi : 0.0;
    }
    return Negate(angle, SignBit(y));
}

// [SINCOS] -------------------------------------------------------------------

double Sin(double x)
{
    double s, c;
    SinCosCore(x, kSine, s, c);
    return s;
}

double Cos(double x)
{
    double s, c;
    SinCosCore(x, kCosine, s, c);
    return c;
}

void SinCos(double x, double& sine, double& cosine)
{
    SinCosCore(x, kSine | kCosine, sine, cosine);
}

} // namespace zub

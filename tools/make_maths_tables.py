#!/usr/bin/python3
"""Writes base/maths_tables.h: the constants of the portable maths functions.

    /usr/bin/python3 tools/make_maths_tables.py [OUTPUT]

Every value is computed with mpmath (Debian's python3-mpmath) at 400 bits and
written as an exact hexadecimal double, so a second run reproduces the file.
A value split in two (hi, lo) holds hi + lo to about 106 bits.
"""
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 400


def hexd(v):
    """The double nearest to v, as a C++ hexadecimal literal."""
    d = float(mpf(v))  # mpf -> float rounds to nearest
    return "0.0" if d == 0 else d.hex()


def nearest(v):
    return mpf(float(mpf(v)))


def split(v):
    hi = nearest(v)
    lo = nearest(v - hi)
    return hi, lo


def round_bits(v, bits):
    """v rounded to a number of significant bits (a double with trailing zeros)."""
    if v == 0:
        return mpf(0)
    e = int(mpmath.floor(mpmath.log(abs(v), 2)))
    scale = mpf(2) ** (bits - 1 - e)
    return mpmath.nint(v * scale) / scale


def pair(v):
    hi, lo = split(v)
    return "{%s, %s}" % (hexd(hi), hexd(lo))


out = []
w = out.append
w("// Constants of base/maths.cpp, written by tools/make_maths_tables.py; do not edit.")
w("#pragma once")
w("")
w("#include <cstdint>")
w("")
w("namespace zub::maths_tables {")
w("")
w("struct Pair {")
w("    double hi, lo;")
w("};")
w("")

pi = mp.pi
halfpi = pi / 2

w("constexpr Pair kPi = %s;" % pair(pi))
w("constexpr Pair kHalfPi = %s;" % pair(halfpi))
w("constexpr Pair kQuarterPi = %s;" % pair(pi / 4))
w("constexpr Pair kThreeQuarterPi = %s;" % pair(3 * pi / 4))
w("constexpr double kTwoOverPi = %s;" % hexd(2 / pi))
w("")

# pi/2 in four pieces: the first three have 33 significant bits, so a
# multiple by an integer below 2^20 is exact.
p1 = round_bits(halfpi, 33)
p2 = round_bits(halfpi - p1, 33)
p3 = round_bits(halfpi - p1 - p2, 33)
p4 = nearest(halfpi - p1 - p2 - p3)
w("// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3 + kHalfPi4; the first three hold 33 bits each.")
for n, v in (("1", p1), ("2", p2), ("3", p3), ("4", p4)):
    w("constexpr double kHalfPi%s = %s;" % (n, hexd(v)))
w("")

# Bits of 2/pi after the binary point, 32 to a word, most significant first.
words = 40
mp.prec = 1600
frac = int(mpmath.floor((2 / mp.pi) * mpf(2) ** (32 * words)))
mp.prec = 400
w("// The first %d bits of 2/pi after the binary point, 32 to a word." % (32 * words))
w("constexpr uint32_t kTwoOverPiBits[%d] = {" % words)
ws = [(frac >> (32 * (words - 1 - i))) & 0xFFFFFFFF for i in range(words)]
for i in range(0, words, 6):
    w("    " + " ".join("0x%08x," % x for x in ws[i:i + 6]))
w("};")
w("")

# exp: x = k ln2/128 + r, exp(x) = 2^(k/128) exp(r).
N = 128
ln2 = mp.log(2)
w("// exp: x = k ln2/%d + r with 2^(k/%d) from the table." % (N, N))
w("constexpr int kExpBits = 7;")
w("constexpr double kExpScale = %s;  // %d/ln 2" % (hexd(N / ln2), N))
l2hi = round_bits(ln2 / N, 35)
w("constexpr double kExpStepHi = %s;  // ln2/%d in 35 bits" % (hexd(l2hi), N))
w("constexpr double kExpStepLo = %s;" % hexd(ln2 / N - l2hi))
w("constexpr Pair kExpTable[%d] = {" % N)
for j in range(N):
    w("    %s," % pair(mpf(2) ** (mpf(j) / N)))
w("};")
w("")

# log: z in [0.707, 1.414), split into 128 intervals of equal width in the
# bits: x's bits less those of kLogStart, shifted right by 45, pick the
# interval. The first 75 lie in [0.707, 1) (width 2^-8), the rest in
# [1, 1.414) (width 2^-7). 1/c is a 10-bit number near the inverse of the
# interval's centre (1 on the two intervals beside 1), so that z/c - 1 is
# exact in two pieces; log c is split on the grid of kLn2Hi, so that
# e kLn2Hi + log c is exact.
w("// log: z = 2^-e x in [0.707, 1.414) falls in one of 128 intervals, picked")
w("// by bits 45 to 51 of x's bits less kLogStart; invC = 1/c, a 10-bit number")
w("// near the inverse of the interval's centre (1 on the two intervals beside")
w("// 1), and log c, its high part a multiple of 2^-42.")
w("struct LogEntry {")
w("    double invC, logHi, logLo;")
w("};")
start = 0x3fe6a00000000000
assert float.fromhex("0x1.6ap-1") == 0.70703125 and start == 0x3FE0000000000000 | (0x6A << 44)
w("constexpr uint64_t kLogStart = 0x%016xull;  // 0.70703125" % start)
l2h = round_bits(ln2, 42)
assert l2h * 2 ** 42 == int(l2h * 2 ** 42)
w("constexpr double kLn2Hi = %s;  // ln 2 in 42 bits" % hexd(l2h))
w("constexpr double kLn2Lo = %s;" % hexd(ln2 - l2h))
w("constexpr LogEntry kLogTable[128] = {")
for k in range(128):
    if k < 75:
        lo = mpf(0.70703125) + mpf(k) / 256
        hi = lo + mpf(1) / 256
    else:
        lo = 1 + mpf(k - 75) / 128
        hi = lo + mpf(1) / 128
    inv = round_bits(2 / (lo + hi), 10)
    if k == 74 or k == 75:
        inv = mpf(1)
    lc = -mp.log(inv)
    lh = mpmath.nint(lc * mpf(2) ** 42) / mpf(2) ** 42
    assert nearest(lh) == lh
    w("    {%s, %s, %s}," % (hexd(inv), hexd(lh), hexd(lc - lh)))
w("};")
w("")

w("// atan(j/256) for j = 16 to 256.")
w("constexpr int kAtanFirst = 16;")
w("constexpr Pair kAtanTable[241] = {")
for j in range(16, 257):
    w("    %s," % pair(mp.atan(mpf(j) / 256)))
w("};")
w("")

# Series coefficients, each the double nearest the exact one.
def coeffs(name, values, note):
    w("// " + note)
    w("constexpr double %s[%d] = {" % (name, len(values)))
    for v in values:
        w("    %s," % hexd(v))
    w("};")


fact = mpmath.factorial
coeffs("kSinSeries", [(-1) ** k / fact(2 * k + 1) for k in range(1, 10)],
       "sin r = r + r^3 (c0 + c1 r^2 + ...): (-1)^k/(2k+1)! for k = 1 to 9.")
coeffs("kCosSeries", [(-1) ** k / fact(2 * k) for k in range(2, 11)],
       "cos r = 1 - r^2/2 + r^4 (c0 + c1 r^2 + ...): (-1)^k/(2k)! for k = 2 to 10.")
coeffs("kExpSeries", [1 / fact(k) for k in range(2, 7)],
       "exp r - 1 = r + r^2 (c0 + c1 r + ...): 1/k! for k = 2 to 6.")
coeffs("kLogSeries", [(-1) ** (k + 1) / mpf(k) for k in range(3, 11)],
       "log(1 + r) = r - r^2/2 + r^3 (c0 + c1 r + ...): (-1)^(k+1)/k for k = 3 to 10.")
coeffs("kAtanSeries", [(-1) ** k / mpf(2 * k + 1) for k in range(1, 7)],
       "atan t = t + t^3 (c0 + c1 t^2 + ...): (-1)^k/(2k+1) for k = 1 to 6.")
w("")
w("}  // namespace zub::maths_tables")

text = "\n".join(out) + "\n"
path = sys.argv[1] if len(sys.argv) > 1 else "base/maths_tables.h"
with open(path, "w") as f:
    f.write(text)

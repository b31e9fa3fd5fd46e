#!/usr/bin/python3
"""Fails when a product library references a transcendental function of the
platform's maths library.

    /usr/bin/python3 tools/check_maths_symbols.py --nm NM [--objdump OBJDUMP] FILE ...

Stored, simulated, meshed and rendered results must be the same bits on every
machine, which the platforms' maths libraries do not give: product code calls
base/maths.h instead. tools/check_maths_calls.py reads the source; this check
reads what the compiler made of it, so no spelling escapes: a builtin, a
function taken by address, a call split over lines, a standard function that
uses the platform's functions inside (std::polar, std::arg, the abs of a
complex, the random distributions, Bessel, zeta and their kin) all leave a
reference to the maths library's own symbol in the object.

Each FILE is a static library (its undefined symbols, read with NM) or, with
OBJDUMP, a Windows DLL or program (its imports). Prints each reference found
as FILE(MEMBER): SYMBOL and exits 1 when there is any.
"""
import re
import subprocess
import sys

NAMES = ("sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh sincos exp exp2 exp10 expm1 "
         "pow10 log log2 log10 log1p logb pow hypot cbrt erf erfc tgamma lgamma lgamma_r gamma j0 j1 jn y0 y1 yn "
         # complex arithmetic, which std::complex's functions call
         "cabs carg cexp clog cpow csqrt csin ccos ctan csinh ccosh ctanh casin cacos catan casinh cacosh "
         "catanh").split()
# sin, sinf, sinl; _hypot (the Windows runtime's spelling); __imp_ for a
# DLL import; glibc's __exp_finite and friends.
C_SYMBOL = re.compile(r"^(?:__imp_)?_?(?:__)?(?:%s)(?:f|l)?(?:_finite)?$" % "|".join(NAMES))
# What a C++ symbol may name when the library keeps the code out of line.
CXX_SYMBOL = re.compile(
    r"\bstd::(?:__\d+::)?(?:polar|arg|abs<[^>]*complex|"
    r"(?:normal|lognormal|gamma|chi_squared|cauchy|fisher_f|student_t|exponential|weibull|extreme_value|"
    r"poisson|binomial|negative_binomial|geometric|piecewise_constant|piecewise_linear)_distribution|"
    r"assoc_laguerre|assoc_legendre|beta|comp_ellint_[123]|cyl_bessel_[ijk]|cyl_neumann|ellint_[123]|expint|"
    r"hermite|laguerre|legendre|riemann_zeta|sph_bessel|sph_legendre|sph_neumann)\b")


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def library_references(nm, path):
    """(member, symbol) for each undefined symbol, raw and demangled."""
    found = []
    for demangle in (False, True):
        out = run([nm, "-A", "-u", "--format=posix"] + (["-C"] if demangle else []) + [path])
        for line in out.splitlines():
            # "lib.a[member.o]: symbol U" (GNU nm's POSIX format)
            m = re.match(r"^(.*?)(?:\[(.*)\])?: (.+) [Uw]\s*$", line)
            if not m:
                continue
            member, symbol = m.group(2) or "", m.group(3).strip()
            if (not demangle and C_SYMBOL.match(symbol)) or (demangle and CXX_SYMBOL.search(symbol)):
                found.append((member, symbol))
    return found


def import_references(objdump, path):
    """(dll, symbol) for each imported function."""
    found = []
    dll = ""
    for line in run([objdump, "-p", path]).splitlines():
        m = re.match(r"^\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            continue
        # "\t8442\t  277  _hypot" (address, hint, name) under a DLL's imports
        m = re.match(r"^\s*[0-9a-fA-F]+\s+\d+\s+(\S+)\s*$", line)
        if dll and m and C_SYMBOL.match(m.group(1)):
            found.append((dll, m.group(1)))
    return found


def main():
    args = sys.argv[1:]
    nm = objdump = None
    files = []
    while args:
        a = args.pop(0)
        if a == "--nm":
            nm = args.pop(0)
        elif a == "--objdump":
            objdump = args.pop(0)
        else:
            files.append(a)
    if not nm or not files:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    found = 0
    for path in files:
        if path.endswith(".a"):
            refs = library_references(nm, path)
        elif objdump:
            refs = import_references(objdump, path)
        else:
            print("%s: a DLL or program needs --objdump" % path)
            return 2
        for where, symbol in refs:
            print("%s(%s): %s" % (path, where, symbol))
            found += 1
    if found:
        print("%d reference(s) to the platform's transcendental functions: use base/maths.h" % found)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Fails when product code calls a transcendental function of the C library.

    /usr/bin/python3 tools/check_maths_calls.py SOURCE_ROOT [FOLDER ...]

Stored, simulated, meshed and rendered results must be the same bits on every
machine, which the platforms' maths libraries do not give: product code calls
base/maths.h instead (Sin, Cos, SinCos, Atan2, Exp, Ln, Pow, Hypot). Tests,
fuzz targets and their helpers may keep the standard functions as a reference.
Prints each call found as FILE:LINE and exits 1 when there is any.
"""
import os
import re
import sys

FOLDERS = ["base", "rig", "mesh", "sim", "deform", "render", "host", "common", "canvas", "editor", "global",
           "hostapi"]
SUFFIXES = (".cpp", ".h", ".c", ".cl", ".cu")
NAMES = ("sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh sincos exp exp2 exp10 expm1 "
         "log log2 log10 log1p logb pow hypot cbrt erf erfc tgamma lgamma").split()
name = r"(?:%s)(?:f|l)?" % "|".join(NAMES)
# A qualified call (std::pow, ::exp), or a bare one after an operator, a
# bracket, a comma or return: not a member (a.log()) nor a declaration
# (std::string log(n, ' ')).
CALL = re.compile(r"(?:(?:\bstd)?::\s*%s|(?:^|(?<!-)>|[-+*/%%=(\[{,!&|?:<;]|\breturn)\s*(?:native_|half_)?%s)\s*\("
                  % (name, name))


def is_test_support(path):
    base = os.path.basename(path)
    return "_test" in base or "fuzz" in base


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def main():
    root = sys.argv[1]
    folders = sys.argv[2:] or FOLDERS
    found = 0
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                path = os.path.join(dirpath, f)
                if not f.endswith(SUFFIXES) or is_test_support(path):
                    continue
                with open(path, encoding="utf-8", errors="replace") as handle:
                    text = strip_comments(handle.read())
                for number, line in enumerate(text.split("\n"), 1):
                    if CALL.search(line):
                        print("%s:%d: %s" % (os.path.relpath(path, root), number, line.strip()))
                        found += 1
    if found:
        print("%d call(s) of the C library's transcendental functions: use base/maths.h" % found)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env bash
# Everything `make demo` does: set-up, both presets, and the main job as far
# as it stands: the plug-in core built natively and for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
jobs=$(nproc)
for preset in linux win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo
echo "Built:"
find build/linux build/win64 \( -path '*/googletest' -o -path '*/wineprefix' -o -path '*/CMakeFiles' \) -prune \
  -o -type f \( -name '*.aex' -o -name '*.a' -o -name '*.exe' -o -name '*_tests' \) -print | sort

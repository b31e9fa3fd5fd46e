#!/usr/bin/env bash
# Everything `make demo` does: set-up, both presets, and the main job as far
# as it stands: the plug-in built for Windows, and a short clip rendered
# natively through the whole core (trace, rig, simulation, posing, CPU
# render, rig overlay) into build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
jobs=$(nproc)
for preset in linux win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
echo
find build/win64/plugins -name '*.aex' -printf 'Plug-in: %p\n' | sort
echo
rm -f build/demo/*.ppm
build/linux/tools/demo_clip build/demo

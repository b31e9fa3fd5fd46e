#!/usr/bin/env bash
# Everything `make demo` does: set-up, the win64 preset (the plug-in and the
# demo program), then the demo clip rendered through Corvintallish.aex under
# Wine into build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
jobs=$(nproc)
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
echo
find build/win64/plugins -name '*.aex' -printf 'Plug-in: %p\n' | sort
echo
rm -f build/demo/*.png build/demo/*.ppm
tools/wine-run.sh build/win64/wineprefix build/win64/tools/demo_clip.exe build/demo

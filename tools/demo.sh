#!/usr/bin/env bash
# Everything `make demo` does: set-up, the plug-in and the demo program of
# the win64 preset (no test program), then the demo clip rendered through
# Corvintallish.aex under Wine into build/demo. One line per stage on
# screen, then the demo's own summary; the rest goes to build/logs/demo.log.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
steps_begin demo

setup || { show_failure; exit 1; }
step "configure win64" configure win64 || { show_failure; exit 1; }
step "build the plug-in and demo program" cmake --build --preset win64 --target demo_clip -j "$(nproc)" || {
  show_failure
  exit 1
}
echo "  plug-in: build/win64/plugins/Corvintallish.aex"

# Wine's services start here, away from the pipe that the demo's output
# goes through (they would keep it open).
prefix=build/win64/wineprefix
label="start Wine"
[ -f "$prefix/system.reg" ] || label="make the Wine prefix"
trap 'tools/wine-run.sh "$prefix" --stop-server' EXIT
STEP_DIRECT=1 step "$label" tools/wine-run.sh "$prefix" --start-server || { show_failure; exit 1; }

echo
rm -f build/demo/*.png build/demo/*.ppm
printf '\n== demo clip\n' >>"$ZUB_LOG"
tools/wine-run.sh "$prefix" build/win64/tools/demo_clip.exe build/demo </dev/null 2>&1 | tee -a "$ZUB_LOG"
exit "${PIPESTATUS[0]}"

#!/usr/bin/env bash
# Everything `make test` does: set-up, both presets and the fuzz build, then
# every test natively (AddressSanitizer + UBSan), the Windows programs under
# Wine, the fuzz targets for a bounded time and the threaded tests under
# ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh || exit 1

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}
for preset in linux-asan win64 fuzz linux-tsan; do
  echo "== build $preset"
  build "$preset" || { echo "build $preset failed"; exit 1; }
done

# One X display for every Wine process (the editor window's test draws on
# it): a free display number, started before the Wine server, stopped by PID.
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      display=":$n"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
done
[ -n "$display" ] || { echo "could not start Xvfb"; exit 1; }
export DISPLAY=$display

prefix=build/win64/wineprefix
stop() {
  tools/wine-run.sh "$prefix" --stop-server
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
}
trap stop EXIT
tools/wine-run.sh "$prefix" --start-server

declare -A result
for preset in linux-asan win64 fuzz linux-tsan; do
  echo "== test $preset"
  if ctest --preset "$preset" -j "$jobs" --no-tests=ignore; then
    result[$preset]=passed
  else
    result[$preset]=FAILED
  fi
done

echo
echo "== summary"
status=0
for preset in linux-asan win64 fuzz linux-tsan; do
  echo "$preset: ${result[$preset]}"
  [ "${result[$preset]}" = passed ] || status=1
done
exit $status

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

prefix=build/win64/wineprefix
tools/wine-run.sh "$prefix" --start-server
trap 'tools/wine-run.sh "$prefix" --stop-server' EXIT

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

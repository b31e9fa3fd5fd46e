#!/usr/bin/env bash
# Everything `make bench` does: set-up (with Eigen and OpenCV's imgproc, which
# only the benchmarks compare against), the native build and every benchmark
# program in turn.
# Arguments go to each program (e.g. --benchmark_filter=Factor).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh libeigen3-dev libopencv-imgproc-dev
jobs=$(nproc)
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
status=0
for program in $(find build/linux/bench -maxdepth 1 -type f -perm -u+x -name '*_bench' | sort); do
  echo "== $program"
  "$program" "$@" || status=1
done
exit $status

#!/usr/bin/env bash
# Everything `make bench` does: set-up (with Eigen and OpenCV's imgproc, which
# only the benchmarks compare against), the benchmark programs of the native
# build (no test program), and every one in turn. One line per stage and
# each program's results on screen; the build output and the programs' error
# output (Google Benchmark's CPU and cache lines among it) go to
# build/logs/bench.log.
# Arguments go to each program (e.g. --benchmark_filter=Factor).
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
steps_begin bench

setup libeigen3-dev libopencv-imgproc-dev || { show_failure; exit 1; }
step "configure linux" configure linux || { show_failure; exit 1; }
step "build the benchmarks" cmake --build --preset linux --target benchmarks -j "$(nproc)" || {
  show_failure
  exit 1
}
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

export BENCHMARK_COLOR=false
status=0
for program in $(find build/linux/bench -maxdepth 1 -type f -perm -u+x -name '*_bench' | sort); do
  name=$(basename "$program")
  printf '\n== %s\n' "$name"
  printf '\n== %s\n' "$name" >>"$ZUB_LOG"
  "$program" "$@" </dev/null 2>>"$ZUB_LOG" | tee -a "$ZUB_LOG"
  result=${PIPESTATUS[0]}
  if [ "$result" -ne 0 ]; then
    echo "$name FAILED (exit status $result); its error output is in $ZUB_LOG"
    status=1
  fi
done
exit $status

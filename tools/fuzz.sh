#!/usr/bin/env bash
# Long fuzz runs (`make fuzz`): builds the fuzz preset, then runs every
# libFuzzer target (or the ones named) for the given minutes each, a few at a
# time, under nice, each on its own corpus kept between runs in
# build/fuzz/long/<target>/. Prints runs, coverage and findings per target;
# the exit status is 1 when any target found something. The build's output
# goes to build/logs/fuzz.log.
#   tools/fuzz.sh [minutes [jobs [target...]]]   (defaults: 10 minutes, 1 job)
#   tools/fuzz.sh seeds                          rewrite every target's committed seeds
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
steps_begin fuzz
setup || { show_failure; exit 1; }
build() {
  configure fuzz && cmake --build --preset fuzz -j "$(nproc)"
}
step "build fuzz" build || { show_failure; exit 1; }
list=build/fuzz/fuzz_targets.txt
long=build/fuzz/long

if [ "${1:-}" = seeds ]; then
  while read -r name program seeder seeds; do
    "$seeder" "$seeds" "$long/$name/seed-scratch" --write && echo "$name: $(ls "$seeds" | wc -l) seeds in $seeds"
    rm -rf "$long/$name/seed-scratch"
  done <"$list"
  exit 0
fi

minutes=${1:-10}
jobs=${2:-1}
shift $(($# < 2 ? $# : 2))
wanted=" $* "

run() {  # name program seeds
  local dir=$long/$1
  mkdir -p "$dir/corpus"
  rm -rf "$dir/findings" && mkdir -p "$dir/findings"
  nice -n "${NICE:-10}" "$2" -max_total_time=$((minutes * 60)) -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "$3" >"$dir/log.txt" 2>&1
}

names=()
while read -r name program seeder seeds; do
  [ "$wanted" = "  " ] || [[ "$wanted" == *" $name "* ]] || continue
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  echo "== $name: $minutes min"
  run "$name" "$program" "$seeds" </dev/null &
done <"$list"
wait

echo
printf '%-22s %12s %8s %8s %14s %s\n' target runs cov ft corpus findings
status=0
for name in "${names[@]}"; do
  dir=$long/$name
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log.txt" | tail -1 | awk '{print $2}')
  last=$(grep -E '^#[0-9]+[[:space:]]' "$dir/log.txt" | tail -1)
  [ -n "$runs" ] || runs=$(echo "$last" | sed -E 's/^#([0-9]+).*/\1/')
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | awk '{print $2}')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | awk '{print $2}')
  corpus=$(echo "$last" | grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' | awk '{print $2}')
  found=$(ls "$dir/findings" | wc -l)
  why=""
  if [ "$found" -gt 0 ]; then
    status=1
    why=$(grep -m1 -E 'invariant broken|ERROR: |SUMMARY: ' "$dir/log.txt")
  fi
  printf '%-22s %12s %8s %8s %14s %s %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$found" "$why"
done
exit $status

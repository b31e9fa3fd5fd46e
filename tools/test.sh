#!/usr/bin/env bash
# Everything `make test` does: set-up, both presets and the fuzz build, then
# every test natively (AddressSanitizer + UBSan), the Windows programs under
# Wine, the fuzz targets for a bounded time and the threaded tests under
# ThreadSanitizer. One line per stage on screen, the failing tests by name
# and a closing count; the whole output (each failing test's included) goes
# to build/logs/test.log.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
steps_begin test
presets=(linux-asan win64 fuzz linux-tsan)

setup || { show_failure; exit 1; }

jobs=$(nproc)
build() {
  configure "$1" && cmake --build --preset "$1" -j "$jobs"
}
for preset in "${presets[@]}"; do
  step "build $preset" build "$preset" || { show_failure; exit 1; }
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
STEP_DIRECT=1 step "start Wine on Xvfb $display" tools/wine-run.sh "$prefix" --start-server

# ctest's counts in the last step's output, as "total failed skipped", and
# the tests it names as failed, one "name (why)" a line.
counts() {
  local summary skipped
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ZUB_STEP_OUT" | tail -1)
  [ -n "$summary" ] || return 1
  skipped=$(listed 'The following tests did not run:' | grep -c .)
  echo "$summary" | sed -E "s/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2 \1 $skipped/"
}
listed() {  # heading
  sed -n "/^$1/,/^[^[:space:]]/s/^[[:space:]]*[0-9]* - //p" "$ZUB_STEP_OUT"
}
test_result() {  # status
  local c
  c=$(counts) || { echo "FAILED (ctest printed no summary, exit status $1)"; return; }
  set -- $c
  local text="$(($1 - $2 - $3)) passed, $2 failed"
  [ "$3" -gt 0 ] && text="$text, $3 skipped"
  echo "$text"
}

passed=0 failed=0 skipped=0 failures=""
for preset in "${presets[@]}"; do
  STEP_RESULT=test_result step "test $preset" ctest --preset "$preset" -j "$jobs" --no-tests=ignore
  status=$?
  failing=$(listed 'The following tests FAILED:')
  if c=$(counts); then
    set -- $c
    passed=$((passed + $1 - $2 - $3)) failed=$((failed + $2)) skipped=$((skipped + $3))
  fi
  if [ -n "$failing" ]; then
    failures+=$(echo "$failing" | sed "s/^/  $preset: /")$'\n'
  elif [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    failures+="  $preset: ctest stopped with exit status $status"$'\n'
  fi
done

echo
if [ -n "$failures" ]; then
  echo "Failed (each test's output is in $ZUB_LOG, under \"== test <preset>\"):"
  printf '%s' "$failures"
fi
total="$passed passed, $failed failed"
[ "$skipped" -gt 0 ] && total="$total, $skipped skipped"
echo "tests: $total"
[ -z "$failures" ]

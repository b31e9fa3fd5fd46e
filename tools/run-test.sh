#!/usr/bin/env bash
# Runs one test's command (every ctest test goes through it) and, when the
# command fails, ends the test's output with how it ended: its exit status,
# or the signal that stopped it. A test that fails without printing a word
# (a Windows program that Wine could not start, a crash before any output was
# flushed) still leaves its reason in the log.
#   tools/run-test.sh COMMAND [ARGS...]
"$@"
status=$?
if [ "$status" -ne 0 ]; then
  how="exit status $status"
  if [ "$status" -gt 128 ] && [ "$status" -le 192 ]; then
    name=$(kill -l "$((status - 128))" 2>/dev/null)
    how="$how (signal $((status - 128))${name:+, SIG$name}, if a signal stopped it)"
  fi
  program=${1##*/}
  [ "$program" = wine-run.sh ] && [ $# -ge 3 ] && program="${3##*/} under Wine"
  echo "run-test: $program failed: $how" >&2
fi
exit "$status"

#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix private to one build folder:
#   tools/wine-run.sh PREFIX program.exe [args...]
#   tools/wine-run.sh PREFIX --start-server   (make the prefix, keep a server up)
#   tools/wine-run.sh PREFIX --stop-server
# The prefix is made on first use (under a lock, so parallel tests wait for
# it); Mono and Gecko are never installed; Wine's own chatter is off.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${ZUB_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

if [ "${1:-}" = "--stop-server" ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi

if [ "${1:-}" = "--start-server" ]; then
  # Start Wine's background services now, detached from our output: a test
  # runner that reads a program's output would otherwise wait for them.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  exit 0
fi
exec wine "$@"

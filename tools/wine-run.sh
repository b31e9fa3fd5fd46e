#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix private to one build folder:
#   tools/wine-run.sh PREFIX program.exe [args...]
#   tools/wine-run.sh PREFIX --start-server   (make the prefix, keep a server up)
#   tools/wine-run.sh PREFIX --stop-server
# The prefix is made on first use (under a lock, so parallel tests wait for
# it); Mono and Gecko are never installed. Wine's chatter is off but its
# error lines stay (a program that cannot start says why: a DLL not found, a
# DLL whose start failed). A program that crashes ends at once with the
# exception's status and Wine's line about it: no debugger is started, which
# would otherwise open a crash dialog on the display and wait, or end the
# program with status 0.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${ZUB_WINEDEBUG:--all,err+all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

if [ "${1:-}" = "--stop-server" ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi

# Bump when the settings below change: an older prefix gets them on its next use.
settings=$prefix/.zub-settings-1
if [ ! -f "$settings" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver -w || true
    fi
    if [ ! -f "$settings" ]; then
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
        >/dev/null 2>&1 || { echo "wine-run: could not set up the Wine prefix $prefix" >&2; exit 1; }
      wineserver -w || true  # the server it started goes, so that --start-server can start its own
      touch "$settings"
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

#!/usr/bin/env bash
# Runs the editor window's Wine test on the X display in DISPLAY and serves
# its requests: the program writes req-N.txt in the working folder, this
# script does what it asks and answers with ack-N.txt.
#   shot NAME   the whole X screen as shots/NAME.png (kept) and shots/NAME.ppm
#   click X Y   a real left click at screen point X, Y (xdotool)
#   move X Y    the pointer to X, Y
#   editor_window_wine_test.sh WINE_RUN PREFIX PROGRAM WORKDIR [args...]
# No display is a failure, never a skip.
set -uo pipefail
wine_run=$1 prefix=$2 program=$3 workdir=$4
shift 4

if [ -z "${DISPLAY:-}" ] || ! xwd -root -silent >/dev/null 2>&1; then
  echo "no X display (DISPLAY='${DISPLAY:-}'): the window tests need one (tools/test.sh starts Xvfb)" >&2
  exit 1
fi

# Wine draws the windows' frames itself and never waits for a window
# manager (there is none on the test display).
"$wine_run" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || exit 1

rm -rf "$workdir"
mkdir -p "$workdir/shots"
cd "$workdir" || exit 1

"$wine_run" "$prefix" "$program" "$@" &
pid=$!

serve() {
  local n=1 req line verb a b
  while :; do
    req=req-$n.txt
    if [ -f "$req" ]; then
      read -r verb a b < <(tr -d '\r' <"$req")
      case $verb in
        shot)
          xwd -root -silent | convert xwd:- "shots/$a.png" && convert "shots/$a.png" -strip "shots/$a.ppm" ;;
        click)
          xdotool mousemove --sync "$a" "$b" click 1 ;;
        move)
          xdotool mousemove --sync "$a" "$b" ;;
      esac
      : >"ack-$n.txt"
      n=$((n + 1))
      continue
    fi
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.02
  done
}
serve
wait "$pid"

# Sourced by the make scripts: each stage of a command prints one line (on a
# terminal, with a running count while it builds or tests) and sends all its
# output to the command's log, build/logs/<command>.log, started afresh.
#   steps_begin demo
#   step "build win64" cmake --build --preset win64   (status of the command)
#   setup [extra packages]                            (tools/bootstrap.sh as a step)
#   configure win64                                   (cmake --preset, made for Ninja)
#   show_failure                                      (the last step's error lines)

steps_begin() {  # name
  mkdir -p build/logs
  ZUB_LOG=build/logs/$1.log
  ZUB_STEP_OUT=build/logs/.$1.step
  : >"$ZUB_LOG"
  echo "make $1: full output in $ZUB_LOG"
}

# A duration as "42 s" or "3 min 5 s".
elapsed() {  # start (in $SECONDS)
  local s=$((SECONDS - $1))
  if [ "$s" -ge 60 ]; then
    echo "$((s / 60)) min $((s % 60)) s"
  else
    echo "$s s"
  fi
}

# Ninja's "[12/345] ..." and ctest's "12/45 Test #7: ..." lines become a
# count after the label, rewritten in place.
step_progress() {  # label
  local line
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\  ]]; then
      printf '\r  %s ... %s/%s ' "$1" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    fi
  done
}

# Runs a command with its output in the log (and in $ZUB_STEP_OUT until the
# next step), then prints the label with "done" or "FAILED" and the time.
# STEP_RESULT, when set, names a function that prints the result instead
# (called with the status; it reads $ZUB_STEP_OUT); STEP_DIRECT, when set,
# writes the output to the log after the command ends, through no pipe.
step() {  # label command...
  local label=$1 start=$SECONDS status errexit=""
  shift
  [[ $- == *e* ]] && errexit=1
  set +e
  printf '\n== %s\n' "$label" >>"$ZUB_LOG"
  rm -f "$ZUB_STEP_OUT.new"
  if [ -n "${STEP_DIRECT:-}" ]; then
    # No pipe: for a command that leaves processes behind (Wine's services)
    # which would keep a pipe open.
    "$@" </dev/null >"$ZUB_STEP_OUT.new" 2>&1
    status=$?
    cat "$ZUB_STEP_OUT.new" >>"$ZUB_LOG"
  elif [ -t 1 ]; then
    printf '  %s ...' "$label"
    "$@" </dev/null 2>&1 | tee -a "$ZUB_LOG" "$ZUB_STEP_OUT.new" | step_progress "$label"
    status=${PIPESTATUS[0]}
    printf '\r%*s\r' "$((${#label} + 30))" ""
  else
    "$@" </dev/null 2>&1 | tee -a "$ZUB_LOG" "$ZUB_STEP_OUT.new" >/dev/null
    status=${PIPESTATUS[0]}
  fi
  mv -f "$ZUB_STEP_OUT.new" "$ZUB_STEP_OUT"
  local result
  if [ -n "${STEP_RESULT:-}" ]; then
    result=$("$STEP_RESULT" "$status")
  elif [ "$status" -eq 0 ]; then
    result=done
  else
    result="FAILED (exit status $status)"
  fi
  printf '  %-34s %s (%s)\n' "$label" "$result" "$(elapsed "$start")"
  [ -n "$errexit" ] && set -e
  return "$status"
}

# The last step's errors: from Ninja's first "FAILED:" (or CMake's first
# error) on, else its last lines; then where the whole output is.
show_failure() {
  local first
  first=$(grep -n -m1 -E '^FAILED: |CMake Error|error:' "$ZUB_STEP_OUT" | cut -d: -f1)
  echo
  if [ -n "$first" ]; then
    tail -n +"$first" "$ZUB_STEP_OUT" | head -n 40
  else
    tail -n 40 "$ZUB_STEP_OUT"
  fi
  echo
  echo "the whole output is in $ZUB_LOG"
}

# cmake --preset, from scratch when the folder was configured with another
# generator than the preset's (an older tree used Unix Makefiles).
configure() {  # preset
  local cache=build/$1/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    cmake --preset "$1" --fresh
  else
    cmake --preset "$1"
  fi
}

# tools/bootstrap.sh as a step, which names the packages it installed.
setup_result() {  # status
  local installed
  installed=$(sed -n 's/^bootstrap: installing //p' "$ZUB_STEP_OUT")
  if [ "$1" -ne 0 ]; then
    echo "FAILED (exit status $1)"
  elif [ -n "$installed" ]; then
    echo "installed with apt-get: $installed"
  else
    echo "every package there"
  fi
}
setup() {  # [extra packages...]
  STEP_RESULT=setup_result step "set-up (Debian packages)" tools/bootstrap.sh "$@"
}

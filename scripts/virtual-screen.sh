# Sourced by the scripts that drive the desktop application on a virtual screen (Xvfb). Sets
# root (the checkout) and scratch (a folder removed on exit, also the HOME and XDG_CONFIG_HOME
# the application sees); vs_start_screen starts the screen, vs_start_app the application with
# the README's command, setting app (its process) and window (its main window). On exit every
# process in vs_pids, the application and the screen are ended.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=$(mktemp -d)
app=
xvfb=
window=
vs_pids=()

vs_cleanup() {
  local pid
  for pid in "${vs_pids[@]}" $app $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in "${vs_pids[@]}" $app $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap vs_cleanup EXIT

vs_fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Visible windows of a process, one id a line (none: empty).
vs_windows() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null || true
}

# Starts the drag source with the files given and waits for its window, setting drag (its process)
# and source_window.
vs_start_drag_source() {
  local try
  "$root/build/bin/jxdragsource" "$@" >"$scratch/drag.log" 2>&1 &
  drag=$!
  vs_pids+=("$drag")
  source_window=
  for try in $(seq 100); do
    source_window=$(vs_windows "$drag" | head -n 1)
    [ -n "$source_window" ] && return 0
    sleep 0.1
  done
  vs_fail "the drag source showed no window"
}

vs_start_screen() {
  local try
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display XDG_CONFIG_HOME=$scratch/config HOME=$scratch
  for try in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  vs_fail "the virtual screen $display did not start"
}

vs_start_app() {
  local try
  bash "$root/scripts/run.sh" >"$scratch/app.log" 2>&1 &
  app=$!
  # The README's command builds first: on a busy machine even an up-to-date build takes a while.
  for try in $(seq 3000); do
    window=$(vs_windows "$app" | head -n 1)
    [ -n "$window" ] && return 0
    kill -0 "$app" 2>/dev/null || { cat "$scratch/app.log" >&2; vs_fail "the application ended"; }
    sleep 0.1
  done
  vs_fail "no window appeared within 300 s"
}

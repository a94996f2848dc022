#!/usr/bin/env bash
# Starts the application with the README's command on a virtual screen and grabs its window as a
# PNG, so that the artwork and layout can be looked at.
# Usage: scripts/grab-window.sh [--rows N] [--about] [out.png]
#   --rows N   first drops N generated files with long paths onto the table (as a file manager
#              would, through build/bin/jxdragsource)
#   --about    grabs the About box, opened with its window button, instead of the main window
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/virtual-screen.sh"
rows=0
about=
while [ $# -gt 0 ]; do
  case $1 in
    --rows) rows=$2; shift 2 ;;
    --about) about=1; shift ;;
    *) break ;;
  esac
done
out=$(realpath -m "${1:-$root/build/window.png}")
bash "$root/scripts/build.sh" "$root/build"
vs_start_screen
vs_start_app
sleep 1  # let the first paint finish

# The centre of a main-window widget that sits directly in the form's central widget or in the
# top bar (both at the form's origin), in screen coordinates.
widget_centre() {
  local r origin
  r=($(grep -A1 "name=\"$1\"" "$root/desktop/forms/mainwindow.ui" | tr -c '0-9\n' ' ' | tail -n 1))
  origin=($(xdotool getwindowgeometry "$window" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'))
  echo $((origin[0] + r[0] + r[2] / 2)) $((origin[1] + r[1] + r[3] / 2))
}

if [ "$rows" -gt 0 ]; then
  deep="$scratch/media/a folder with a rather long name/and another one below it"
  mkdir -p "$deep"
  files=()
  for i in $(seq "$rows"); do
    files+=("$deep/ringtone number $i.wav")
    ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=$((300 + 100 * i)):d=$((20 + i))" \
      "${files[-1]}"
  done
  vs_start_drag_source "${files[@]}"
  from=($(xdotool getwindowgeometry "$source_window" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'))
  to=($(widget_centre tableWidget))
  xdotool mousemove $((from[0] + 80)) $((from[1] + 40)) mousedown 1
  sleep 0.3
  for i in $(seq 1 20); do
    xdotool mousemove $((from[0] + 80 + (to[0] - from[0] - 80) * i / 20)) \
      $((from[1] + 40 + (to[1] - from[1] - 40) * i / 20))
    sleep 0.05
  done
  sleep 0.3
  xdotool mouseup 1
  for try in $(seq 100); do kill -0 "$drag" 2>/dev/null || break; sleep 0.1; done
  grep -qx 'drop: copy' "$scratch/drag.log" || vs_fail "the window did not take the drop"
  xdotool mousemove 0 0
  sleep 0.5
fi

target=$window
if [ -n "$about" ]; then
  xdotool mousemove $(widget_centre btnAbout) click 1
  target=
  for try in $(seq 50); do
    target=$(xdotool search --onlyvisible --pid "$app" --name '^About ' 2>/dev/null | head -n 1) || true
    [ -n "$target" ] && break
    sleep 0.1
  done
  [ -n "$target" ] || vs_fail "no About box appeared"
  sleep 0.5
fi
# The screen's picture of the window: a tool window's own contents read back black here.
geometry=$(xdotool getwindowgeometry "$target")
at=$(echo "$geometry" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/+\1+\2/p')
size=$(echo "$geometry" | sed -n 's/^ *Geometry: //p')
import -window root -crop "$size$at" +repage "$out"
echo "$out"

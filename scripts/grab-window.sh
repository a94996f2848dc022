#!/usr/bin/env bash
# Starts the application with the README's command on a virtual screen and grabs its window as a
# PNG, so that the artwork and layout can be looked at. Usage: scripts/grab-window.sh [out.png]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$root/build/window.png}")
bash "$root/scripts/build.sh" "$root/build"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
scratch=$(mktemp -d)
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export DISPLAY=$display XDG_CONFIG_HOME=$scratch/config HOME=$scratch
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

bash "$root/scripts/run.sh" >"$scratch/app.log" 2>&1 &
app=$!
window=
for _ in $(seq 1200); do
  window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || { cat "$scratch/app.log" >&2; echo "the application ended" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared" >&2; exit 1; }
sleep 1  # let the first paint finish
import -window "$window" "$out"
echo "$out"

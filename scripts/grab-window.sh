#!/usr/bin/env bash
# Starts the application with the README's command on a virtual screen and grabs its window as a
# PNG, so that the artwork and layout can be looked at. Usage: scripts/grab-window.sh [out.png]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/virtual-screen.sh"
out=$(realpath -m "${1:-$root/build/window.png}")
bash "$root/scripts/build.sh" "$root/build"
vs_start_screen
vs_start_app
sleep 1  # let the first paint finish
import -window "$window" "$out"
echo "$out"

#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop application.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to show the window on: set DISPLAY (or run under xvfb-run)." >&2
  exit 1
fi
bash "$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/ringclip" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop application.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/build.sh" build
app=build/bin/ringclip
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "Built the engine and profile libraries into build/; the desktop application is not there yet."
echo "Nothing to start: run scripts/test.sh to exercise what exists."

#!/usr/bin/env bash
# Installs what is missing, then configures and builds into the folder given (default: build).
# Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-build}
shift || true
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Usage: scripts/test.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-build}
shift || true
bash "$root/scripts/build.sh" "$dir" "$@"
export LC_ALL=C.UTF-8
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"

#!/usr/bin/env bash
# Checks the layers, installs what is needed, checks the formatting, builds (the benchmark programs
# too, which it does not run), and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/setup.sh"
bash "$root/scripts/check-format.sh"
bash "$root/scripts/build.sh" "$@"
cmake --build "$build" -j "$(nproc)" --target benchmarks
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600

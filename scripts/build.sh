#!/usr/bin/env bash
# Installs what is needed and builds everything into ./build (or $BUILD_DIR).
# Extra arguments go to CMake's configure step, e.g. -DTRAVOK_SANITIZE_ADDRESS=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" -j "$(nproc)"

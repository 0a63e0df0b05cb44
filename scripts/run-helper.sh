#!/usr/bin/env bash
# Installs what is needed, builds what it runs (the two programs and the networking kit they load)
# and starts Travok_Helper in the foreground: it serves on the first free port of
# 127.0.0.1:55150..55152 until POST /api/v1/exit, SIGTERM or Ctrl-C. It needs a display; on a
# machine without one, run this with QT_QPA_PLATFORM=offscreen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" -j "$(nproc)" --target Travok_Helper VelmoraCrashReporter ipworks
exec "$build/bin/Travok_Helper" "$@"

#!/usr/bin/env bash
# Installs what is needed, builds, and starts Travok_Helper in the foreground: it serves on the
# first free port of 127.0.0.1:55150..55152 until POST /api/v1/exit, SIGTERM or Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
exec "$build/bin/Travok_Helper" "$@"

#!/usr/bin/env bash
# Installs what is needed, builds, and starts Travok_Helper in the foreground.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
helper="$build/bin/Travok_Helper"
if [ ! -x "$helper" ]; then
  echo "Travok_Helper is not built yet: everything else was built into $build." >&2
  exit 0
fi
exec "$helper" "$@"

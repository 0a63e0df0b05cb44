#!/usr/bin/env bash
# Time from a crash to the start of the crash reporter (target: 200 ms or less).
# Installs a program that arms the crash handler as Travok_Helper does and then writes to a bad
# address, with a stand-in reporter beside it that notes when it starts, in a temporary folder,
# crashes it the given number of times and prints the times from the fault (taken just before
# it) to the reporter's first instruction in main (both CLOCK_MONOTONIC).
#   scripts/bench-crash-report.sh [runs, default 20]
# Builds the two programs in ./build (or $BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-20}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target helper_tests_CrashingProgram helper_tests_RecordingReporter >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/home"
cp "$build/bin/helper_tests_CrashingProgram" "$work/app/Travok_Helper"
cp "$build/bin/helper_tests_RecordingReporter" "$work/app/VelmoraCrashReporter"

times=()
for _ in $(seq "$runs"); do
  # The home, settings and dump folder are the temporary folder's; the shell's note on the
  # crash goes to /dev/null.
  { HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    "$work/app/Travok_Helper" segv >"$work/fault.txt"; } 2>/dev/null || true
  record=
  for _ in $(seq 1000); do
    record=$(find "$work/app" -name 'reporter-*.txt' | head -n 1)
    [ -n "$record" ] && break
    sleep 0.01
  done
  [ -n "$record" ] || { echo "the reporter did not start" >&2; exit 1; }
  fault=$(awk '$1 == "fault" {print $2}' "$work/fault.txt")
  start=$(awk '$1 == "start" {print $2; exit}' "$record")
  times+=($(( start - fault )))
  rm -f "$record" "$work"/home/.cache/VelmoraCrashReports/*.dmp
done

printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '
  { t[NR] = $1 / 1e6 }
  END {
    printf "fault to reporter start over %d crashes (ms): min %.2f  median %.2f  p90 %.2f  max %.2f\n",
      runs, t[1], t[int((NR + 1) / 2)], t[int(NR * 0.9 + 0.999)], t[NR]
  }'

#!/usr/bin/env bash
# Time from a crash to the crash reporter (target: the reporter's start within 200 ms).
# A program that arms the crash handler as Travok_Helper does (helper_tests_CrashingProgram) writes to
# a bad address, the given number of times, in a temporary folder with a home of its own:
#   1. beside a stand-in reporter (helper_tests_RecordingReporter, no Qt) that notes when its main
#      begins: the floor, what the crash handler and the kernel take;
#   2. beside the real VelmoraCrashReporter with the behaviour "Never", into which a preloaded
#      library (bench_reporter_start_stamp) notes when its main begins (its libraries loaded and
#      initialised) and when it exits (the dump deleted, the log line written).
# Times run from the fault (taken just before it) on CLOCK_MONOTONIC. Pin the run to the cores it
# may use, e.g. taskset -c 2-7 bash scripts/bench-crash-report.sh 30
#   scripts/bench-crash-report.sh [runs, default 20]
# Builds the programs in ./build (or $BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-20}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target helper_tests_CrashingProgram helper_tests_RecordingReporter VelmoraCrashReporter \
  bench_reporter_start_stamp >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$work/standin" "$work/real" "$home/.config/Velmora"
printf '[General]\nReporterBehavior=Never\n' >"$home/.config/Velmora/VelmoraCrashReporter.conf"
for app in standin real; do
  cp "$build/bin/helper_tests_CrashingProgram" "$work/$app/Travok_Helper"
done
cp "$build/bin/helper_tests_RecordingReporter" "$work/standin/VelmoraCrashReporter"
cp "$build/bin/VelmoraCrashReporter" "$work/real/VelmoraCrashReporter"
stamp=$work/stamp.txt

# Crashes the program in folder $1 with extra environment $2...; the fault time lands in $work/fault.
crash() {
  local app=$1
  shift
  # The shell's note on the crash goes to /dev/null.
  { env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
      XDG_DATA_HOME="$home/.local/share" "$@" "$work/$app/Travok_Helper" segv >"$work/fault.txt"; } 2>/dev/null || true
  awk '$1 == "fault" {print $2}' "$work/fault.txt"
}

# Waits up to ten seconds for a line "$2 <ns>" in file $1 and prints the number.
wait_for() {
  for _ in $(seq 1000); do
    if [ -f "$1" ] && grep -q "^$2 " "$1"; then
      awk -v key="$2" '$1 == key {print $2; exit}' "$1"
      return
    fi
    sleep 0.01
  done
  echo "no \"$2\" in $1: the reporter did not run" >&2
  exit 1
}

summary() {
  local title=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v title="$title" '
    { t[NR] = $1 / 1e6 }
    END {
      printf "%s over %d crashes (ms): min %.1f  median %.1f  p90 %.1f  max %.1f\n",
        title, NR, t[1], t[int((NR + 1) / 2)], t[int(NR * 0.9 + 0.999)], t[NR]
    }'
}

floor=() to_main=() to_end=()
for _ in $(seq "$runs"); do
  fault=$(crash standin)
  record=
  for _ in $(seq 1000); do
    record=$(find "$work/standin" -name 'reporter-*.txt' | head -n 1)
    [ -n "$record" ] && break
    sleep 0.01
  done
  [ -n "$record" ] || { echo "the stand-in reporter did not start" >&2; exit 1; }
  floor+=($(( $(awk '$1 == "start" {print $2; exit}' "$record") - fault )))
  rm -f "$record" "$home"/.cache/VelmoraCrashReports/*.dmp

  rm -f "$stamp"
  fault=$(crash real LD_PRELOAD="$build/bin/libbench_reporter_start_stamp.so" TRAVOK_START_STAMP="$stamp")
  to_end+=($(( $(wait_for "$stamp" end) - fault )))
  to_main+=($(( $(wait_for "$stamp" main) - fault )))
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores allowed: $(nproc)"
summary "fault to the stand-in reporter's main (floor)" "${floor[@]}"
summary "fault to VelmoraCrashReporter's main        " "${to_main[@]}"
summary "fault to VelmoraCrashReporter's end (Never) " "${to_end[@]}"

#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers: AddressSanitizer with UndefinedBehaviorSanitizer
# into build-asan, ThreadSanitizer into build-tsan (or $BUILD_DIR-asan / -tsan).
#   scripts/sanitize.sh [address|thread|all, default all] [test executable...]
# Without test executables every test runs through CTest; with them (e.g. httpserver_tests
# network_tests) only those are built and only their tests run (CTest labels). A finding of a
# sanitizer fails the shard that made it: each test executable runs as SHARDS GoogleTest shards
# (default 4), since an instrumented test process takes most of a second just to start. JOBS sets
# the build's and CTest's parallel jobs (default: the processor count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${BUILD_DIR:-$root/build}
which=${1:-all}
shift || true
executables=("$@")
jobs=${JOBS:-$(nproc)}
shards=${SHARDS:-4}

# Qt is not built with ThreadSanitizer: reports from inside it are about its own waits and wakes.
# Tests run copies and moves, which settle files on threads of their own, in forked children of the
# test process, whose threads do not go with the fork: die_after_fork=0 lets the children start them.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
# Qt and the libraries under it keep a few blocks to the end and read strings their own way: the
# suppressions name only their frames.
export ASAN_OPTIONS="detect_leaks=1 strict_string_checks=1 suppressions=$root/scripts/asan-suppressions.txt ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

run() {
  local kind=$1 option=$2
  local build=$base-$kind
  bash "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja -D"$option"=ON -DTRAVOK_BUILD_BENCHMARKS=OFF \
    -DTRAVOK_TEST_SHARDS="$shards" >/dev/null
  if [ ${#executables[@]} -eq 0 ]; then
    cmake --build "$build" -j "$jobs"
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)
  else
    cmake --build "$build" -j "$jobs" --target "${executables[@]}"
    local labels
    labels=$(IFS='|'; echo "${executables[*]}")
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 -L "^($labels)\$")
  fi
}

case $which in
  address) run asan TRAVOK_SANITIZE_ADDRESS ;;
  thread) run tsan TRAVOK_SANITIZE_THREAD ;;
  all)
    run asan TRAVOK_SANITIZE_ADDRESS
    run tsan TRAVOK_SANITIZE_THREAD
    ;;
  *) echo "usage: $0 [address|thread|all] [test executable...]" >&2; exit 2 ;;
esac

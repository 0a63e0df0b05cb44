#!/usr/bin/env bash
# Checks the layers, installs what is needed, checks the formatting, builds (the benchmark programs
# too, which it does not run), runs every test, and fuzzes the readers of outside texts for a fixed
# number of runs (FUZZ_RUNS per target, 10000). Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/setup.sh"
bash "$root/scripts/check-format.sh"
cmake -S "$root" -B "$build" -G Ninja "$@"
# The benchmark programs in the same run as the rest: they keep the cores busy while the last
# test executables link.
cmake --build "$build" -j "$(nproc)" --target all benchmarks
# Most tests wait (for their peers, time-outs, child programs): four of them to a core keep the
# processors busy; more only crowd the memory. TEST_JOBS sets another number.
jobs=${TEST_JOBS:-$(( $(nproc) * 4 > 16 ? 16 : $(nproc) * 4 ))}
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)
# From the seeds alone and with a fixed random seed, so that a run repeats the one before; its
# findings stay in the folder until the next run.
fuzz_work=${FUZZ_BUILD_DIR:-$root/build-fuzz}/test-run
rm -rf "$fuzz_work"
FUZZ_WORK=$fuzz_work FUZZ_SEED=1 bash "$root/scripts/fuzz-parsers.sh" "${FUZZ_RUNS:-10000}"

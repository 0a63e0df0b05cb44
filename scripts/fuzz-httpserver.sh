#!/usr/bin/env bash
# Fuzzes the HTTP engine with libFuzzer (clang, ASan+UBSan): httpserver_fuzz_request_parser (head
# parser, framing values, query decoding) and httpserver_fuzz_engine (whole requests sent to a
# running engine over loopback), each with the HTTP dictionary and the seed corpus, then prints
# each target's executions, libFuzzer's coverage and which engine functions the corpus reaches.
#   scripts/fuzz-httpserver.sh [seconds per target, default 300] [workers per target, default 1]
# RUNS=n ends each worker after n executions instead of after the time; TARGETS=engine (or
# request_parser) runs only that target, so that two runs can go side by side. What the runs find
# is kept in $FUZZ_WORK (default build-fuzz/corpus) and used again next time; the seeds in
# httpserver/fuzz/corpus are only read. Findings go to $FUZZ_WORK/findings; the exit status is 1
# when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
work=${FUZZ_WORK:-$build/corpus}
seconds=${1:-300}
workers=${2:-1}
seeds=$root/httpserver/fuzz/corpus
dict=$root/httpserver/fuzz/http.dict

command -v clang++ >/dev/null || { echo "clang is not installed (scripts/setup.sh)" >&2; exit 1; }
# Blocks come from the system heap (the allocator's pass-through), where AddressSanitizer sees every
# byte written past one; an older build-fuzz without it is configured again.
if ! grep -qs "^TRAVOK_ALLOCATOR_PASSTHROUGH:BOOL=ON" "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTRAVOK_BUILD_FUZZERS=ON \
    -DTRAVOK_SANITIZE_ADDRESS=ON -DTRAVOK_ALLOCATOR_PASSTHROUGH=ON -DTRAVOK_BUILD_TESTS=OFF \
    -DTRAVOK_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" --target httpserver_fuzz_request_parser httpserver_fuzz_engine >/dev/null

if [ -n "${RUNS:-}" ]; then limit=(-runs="$RUNS"); else limit=(-max_total_time="$seconds"); fi
findings=0
mkdir -p "$work/findings"
for target in ${TARGETS:-request_parser engine}; do
  program=$build/bin/httpserver_fuzz_$target
  corpus=$work/$target
  logs=$work/$target-logs
  rm -rf "$logs"
  mkdir -p "$corpus" "$logs"
  options=(-dict="$dict" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$work/findings/$target-")
  started=$(date +%s)
  # Jobs write fuzz-<n>.log into the current folder.
  if (cd "$logs" && "$program" "${options[@]}" -jobs="$workers" -workers="$workers" "$corpus" "$seeds" \
        >"$logs/driver.log" 2>&1); then
    status=ok
  else
    status="finding (see $work/findings)"
    findings=1
  fi
  elapsed=$(( $(date +%s) - started ))
  executions=$(cat "$logs"/fuzz-*.log | awk '/stat::number_of_executed_units:/ {n += $2} END {print n + 0}')
  coverage=$(cat "$logs"/fuzz-*.log | awk '/(DONE|pulse|NEW|REDUCE) +cov:/ {
      for (i = 1; i < NF; i++) { if ($i == "cov:" && $(i+1) > c) c = $(i+1); if ($i == "ft:" && $(i+1) > f) f = $(i+1) }
    } END {printf "cov %d, ft %d", c, f}')
  reached=$("$program" -runs=0 -print_coverage=1 "$corpus" "$seeds" 2>&1 \
    | awk '/COVERED_FUNC:/ && /httpserver\/engine\// {
        covered = ($1 ~ /^UNCOVERED/) ? 0 : 1
        name = $0; sub(/.*FUNC: hits: [0-9]+ edges: [0-9]+\/[0-9]+ /, "", name); sub(/ \/.*$/, "", name)
        if (covered) c++; else { u++; missing = missing "\n    " name }
      } END {printf "%d of %d engine functions reached%s", c, c + u, u ? "; not reached:" missing : ""}')
  echo "$target: $status, $executions executions in ${elapsed}s ($workers workers), $coverage, corpus $(ls "$corpus" | wc -l) files"
  echo "  $reached"
done
exit $findings

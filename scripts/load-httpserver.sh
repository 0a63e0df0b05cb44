#!/usr/bin/env bash
# Load test of the HTTP engine: starts bench_httpserver_server (GET /ping answers a short JSON
# object from the worker pool) and drives it with wrk at 1, 64 and 512 connections, printing
# requests per second and latency percentiles.
#   scripts/load-httpserver.sh [seconds per run, default 10]
# Builds the program in ./build (or $BUILD_DIR); a new build folder is configured for release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
duration=${1:-10}
server=$build/bin/bench_httpserver_server

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_httpserver_server >/dev/null

ulimit -n 4096 2>/dev/null || true
output=$(mktemp)
"$server" 0 >"$output" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -f "$output"' EXIT

port=
for _ in $(seq 50); do
  port=$(sed -n 's/^listening on //p' "$output")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start" >&2; exit 1; }

printf '%-12s %12s %10s %10s %10s %10s %8s\n' connections requests/s p50 p75 p90 p99 errors
for connections in 1 64 512; do
  threads=$(( connections < 4 ? connections : 4 ))
  report=$(wrk -t "$threads" -c "$connections" -d "${duration}s" --latency "http://127.0.0.1:$port/ping")
  rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$report")
  percentile() { awk -v p="$1%" '$1 == p {print $2}' <<<"$report"; }
  errors=$(awk '/Socket errors:|Non-2xx/ {found=1} END {print found ? "yes" : "none"}' <<<"$report")
  printf '%-12s %12s %10s %10s %10s %10s %8s\n' "$connections" "$rate" \
    "$(percentile 50)" "$(percentile 75)" "$(percentile 90)" "$(percentile 99)" "$errors"
done

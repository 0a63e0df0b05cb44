#!/usr/bin/env bash
# Load comparison of the local HTTP server: starts ours (bench_httpserver_server: the helper's
# server set-up and ping route) beside a one-thread Boost.Beast server with the same reply
# (bench_httpserver_beast_peer) and, when nginx is installed, one nginx worker with the same reply;
# drives them in turn with wrk at 1, 64 and 512 kept-alive connections on GET /api/v1/ping and prints
# requests/s, p50, p99, errors, the server's processor time per request (user and system, all its
# threads, from /proc/<pid>/stat) and our ratios to Beast.
#   scripts/bench-httpserver.sh [seconds per run, default 10] [rounds, default 1]
# IO_THREADS sets our server's I/O threads (default 1, as the helper); BEFORE names another build of
# bench_httpserver_server (an earlier version) to run in the same rounds. Builds both programs in
# ./build (or $BUILD_DIR); a new build folder is configured for release. SERVER_CPUS and LOAD_CPUS
# (taskset lists, e.g. 0-3 and 4-7) keep the servers and wrk on cores of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
duration=${1:-10}
rounds=${2:-1}
io_threads=${IO_THREADS:-1}
on_server_cpus=(${SERVER_CPUS:+taskset -c "$SERVER_CPUS"})
on_load_cpus=(${LOAD_CPUS:+taskset -c "$LOAD_CPUS"})

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_httpserver_server bench_httpserver_beast_peer >/dev/null

ulimit -n 8192 2>/dev/null || true
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME COMMAND...: runs a server that prints "listening on <port>", and sets port_NAME and
# pid_NAME.
start() {
  local name=$1
  shift
  "${on_server_cpus[@]}" "$@" >"$work/$name.out" 2>&1 &
  pids+=($!)
  printf -v "pid_$name" '%s' "$!"
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on //p' "$work/$name.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "$name did not start:" >&2; cat "$work/$name.out" >&2; exit 1; }
  printf -v "port_$name" '%s' "$port"
}

start ours "$build/bin/bench_httpserver_server" 0 "$io_threads"
start beast "$build/bin/bench_httpserver_beast_peer" 0
servers=(beast ours)
if [ -n "${BEFORE:-}" ]; then
  start before "$BEFORE" 0 "$io_threads"
  servers=(beast before ours)
fi
if command -v nginx >/dev/null; then
  nginx_port=$(( port_beast + 1 ))
  cat >"$work/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  server_tokens off;
  keepalive_requests 1000000;
  client_body_temp_path $work;
  proxy_temp_path $work;
  fastcgi_temp_path $work;
  uwsgi_temp_path $work;
  scgi_temp_path $work;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/v1/ping {
      default_type application/json;
      add_header Access-Control-Allow-Origin "*";
      add_header X-Content-Type-Options nosniff;
      add_header X-Frame-Options DENY;
      return 200 '{"status":true,"version":"4.6"}';
    }
  }
}
EOF
  "${on_server_cpus[@]}" nginx -c "$work/nginx.conf" -p "$work" >"$work/nginx.out" 2>&1 &
  pids+=($!)
  pid_nginx=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break
    sleep 0.05
  done
  port_nginx=$nginx_port
  servers=(nginx "${servers[@]}")
fi

# Latency in microseconds from wrk's text ("65.00us", "1.02ms", "1.10s").
micros() {
  awk -v t="$1" 'BEGIN {
    v = t + 0
    if (t ~ /us$/) print v; else if (t ~ /ms$/) print v * 1000; else if (t ~ /s$/) print v * 1000000; else print v
  }'
}

# Processor time (user and system, every thread) of a process so far, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick_us=$(awk -v hz="$(getconf CLK_TCK)" 'BEGIN {print 1000000 / hz}')

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, ${duration}s per run, our I/O threads: $io_threads"
printf '%-5s %-6s %6s %12s %10s %10s %8s %10s %14s %10s %12s\n' round server conns requests/s p50 p99 errors \
  "cpu us/req" "r/s to beast" "p50 ratio" "cpu to beast"
for round in $(seq "$rounds"); do
  for connections in 1 64 512; do
    threads=$(( connections < 4 ? connections : 4 ))
    for server in "${servers[@]}"; do
      port_var=port_$server
      pid_var=pid_$server
      ticks_before=$(ticks "${!pid_var}")
      report=$("${on_load_cpus[@]}" wrk -t "$threads" -c "$connections" -d "${duration}s" --latency \
        "http://127.0.0.1:${!port_var}/api/v1/ping")
      ticks_after=$(ticks "${!pid_var}")
      rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$report")
      requests=$(awk '/ requests in / {print $1}' <<<"$report")
      cpu=$(awk -v t=$(( ticks_after - ticks_before )) -v us="$tick_us" -v n="$requests" \
        'BEGIN {printf "%.1f", n ? t * us / n : 0}')
      p50=$(awk '$1 == "50%" {print $2}' <<<"$report")
      p99=$(awk '$1 == "99%" {print $2}' <<<"$report")
      errors=$(awk '/Socket errors:/ {sub(/^ *Socket errors: */, ""); e = $0}
                    /Non-2xx/ {n = $NF} END {out = e; if (n) out = out " non-2xx " n; print out ? out : "none"}' <<<"$report")
      ratio=
      p50_ratio=
      cpu_ratio=
      if [ "$server" = beast ]; then
        beast_rate=$rate
        beast_p50=$(micros "$p50")
        beast_cpu=$cpu
      elif [ "$server" = ours ] || [ "$server" = before ]; then
        ratio=$(awk -v a="$rate" -v b="$beast_rate" 'BEGIN {printf "%.2f", a / b}')
        p50_ratio=$(awk -v a="$(micros "$p50")" -v b="$beast_p50" 'BEGIN {printf "%.2f", a / b}')
        cpu_ratio=$(awk -v a="$cpu" -v b="$beast_cpu" 'BEGIN {printf "%.2f", b ? a / b : 0}')
      fi
      printf '%-5s %-6s %6s %12s %10s %10s %8s %10s %14s %10s %12s\n' "$round" "$server" "$connections" \
        "$rate" "$p50" "$p99" "$errors" "$cpu" "$ratio" "$p50_ratio" "$cpu_ratio"
    done
  done
done

#!/usr/bin/env bash
# The real Travok_Helper, started with a home of its own:
#  1. load: wrk drives GET /api/v1/ping at 1, 64 and 512 kept-alive connections, beside a
#     one-thread Boost.Beast server with the same reply (bench_httpserver_beast_peer) in the same run,
#     with each server's processor time per request (user and system, from /proc/<pid>/stat);
#  2. start-up: time from exec to the first answered /api/v1/ping (target 150 ms or less);
#  3. crash: with "QAEnableCrash" set, time from exec to the start of the crash reporter (a
#     stand-in that notes when its main begins) beside a copy of the helper. The fault comes after
#     exec, so this bounds the time from the fault to the reporter's start (target 200 ms or less).
#   scripts/bench-helper.sh [seconds per load run, default 10] [start and crash runs, default 20]
#                           [load rounds, default 1]
# Needs the ports 55150..55152 free. Builds into ./build (or $BUILD_DIR). SERVER_CPUS and LOAD_CPUS
# (taskset lists, e.g. 0-3 and 4-7) keep the servers and wrk on cores of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
duration=${1:-10}
runs=${2:-20}
load_rounds=${3:-1}
on_server_cpus=(${SERVER_CPUS:+taskset -c "$SERVER_CPUS"})
on_load_cpus=(${LOAD_CPUS:+taskset -c "$LOAD_CPUS"})

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target Travok_Helper bench_httpserver_beast_peer helper_tests_RecordingReporter >/dev/null

ulimit -n 8192 2>/dev/null || true
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home for each start: settings, log, documents and dumps stay in the work folder.
home_env() {
  local home=$work/home-$1
  mkdir -p "$home/.config/Velmora" "$home/Documents"
  echo "HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

# 1. Load.
env $(home_env load) QT_QPA_PLATFORM=offscreen "${on_server_cpus[@]}" "$build/bin/Travok_Helper" >"$work/helper.out" 2>&1 &
pids+=($!)
pid_helper=$!
"${on_server_cpus[@]}" "$build/bin/bench_httpserver_beast_peer" 0 >"$work/beast.out" 2>&1 &
pids+=($!)
pid_beast=$!
for _ in $(seq 200); do
  beast_port=$(sed -n 's/^listening on //p' "$work/beast.out")
  [ -n "$beast_port" ] && (exec 3<>/dev/tcp/127.0.0.1/55150) 2>/dev/null && break
  sleep 0.05
done
(exec 3<>/dev/tcp/127.0.0.1/55150) 2>/dev/null || { echo "Travok_Helper does not serve on 55150" >&2; exit 1; }
# Processor time (user and system, every thread) of a process so far, in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick_us=$(awk -v hz="$(getconf CLK_TCK)" 'BEGIN {print 1000000 / hz}')
printf '%-5s %-8s %6s %12s %10s %10s %8s %10s %14s %12s\n' round server conns requests/s p50 p99 errors \
  "cpu us/req" "r/s to beast" "cpu to beast"
for round in $(seq "$load_rounds"); do
  for connections in 1 64 512; do
    threads=$(( connections < 4 ? connections : 4 ))
    for server in beast helper; do
      port=$([ "$server" = helper ] && echo 55150 || echo "$beast_port")
      pid_var=pid_$server
      ticks_before=$(ticks "${!pid_var}")
      report=$("${on_load_cpus[@]}" wrk -t "$threads" -c "$connections" -d "${duration}s" --latency "http://127.0.0.1:$port/api/v1/ping")
      ticks_after=$(ticks "${!pid_var}")
      rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$report")
      requests=$(awk '/ requests in / {print $1}' <<<"$report")
      cpu=$(awk -v t=$(( ticks_after - ticks_before )) -v us="$tick_us" -v n="$requests" \
        'BEGIN {printf "%.1f", n ? t * us / n : 0}')
      errors=$(awk '/Socket errors:/ {sub(/^ *Socket errors: */, ""); e = $0}
                    /Non-2xx/ {n = $NF} END {out = e; if (n) out = out " non-2xx " n; print out ? out : "none"}' <<<"$report")
      if [ "$server" = beast ]; then
        beast_rate=$rate
        beast_cpu=$cpu
      fi
      ratio=$(awk -v a="$rate" -v b="$beast_rate" 'BEGIN {printf "%.2f", a / b}')
      cpu_ratio=$(awk -v a="$cpu" -v b="$beast_cpu" 'BEGIN {printf "%.2f", b ? a / b : 0}')
      printf '%-5s %-8s %6s %12s %10s %10s %8s %10s %14s %12s\n' "$round" "$server" "$connections" "$rate" \
        "$(awk '$1 == "50%" {print $2}' <<<"$report")" "$(awk '$1 == "99%" {print $2}' <<<"$report")" "$errors" \
        "$cpu" "$ratio" "$cpu_ratio"
    done
  done
done
curl -s -X POST http://127.0.0.1:55150/api/v1/exit >/dev/null
wait "${pids[0]}" 2>/dev/null || true

# 2. and 3. Start-up and crash, timed on CLOCK_MONOTONIC by Debian's Python.
mkdir -p "$work/app"
cp "$build/bin/Travok_Helper" "$work/app/Travok_Helper"
ln -sf "$build/bin/libipworks.so.20.0" "$work/app/libipworks.so.20.0"  # found beside the program only
cp "$build/bin/helper_tests_RecordingReporter" "$work/app/VelmoraCrashReporter"
WORK=$work HELPER=$build/bin/Travok_Helper RUNS=$runs /usr/bin/python3 - <<'PYTHON'
import glob, os, socket, statistics, subprocess, time

work, runs = os.environ["WORK"], int(os.environ["RUNS"])

def home(name, settings=""):
    path = os.path.join(work, "home-" + name)
    os.makedirs(path + "/.config/Velmora", exist_ok=True)
    with open(path + "/.config/Velmora/Travok_Helper.conf", "w") as file:
        file.write("[General]\n" + settings)
    return dict(os.environ, HOME=path, XDG_CONFIG_HOME=path + "/.config", XDG_DATA_HOME=path + "/.local/share",
                XDG_CACHE_HOME=path + "/.cache", QT_QPA_PLATFORM="offscreen")

# The first port may still be held by closed connections of the load test (no address reuse).
def ping():
    for port in (55150, 55151, 55152):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as connection:
                connection.sendall(b"GET /api/v1/ping HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
                if connection.recv(64).startswith(b"HTTP/1.1 200"):
                    return True
        except OSError:
            pass
    return False

def summary(title, times):
    times = sorted(t / 1e6 for t in times)
    print("%s over %d runs (ms): min %.1f  median %.1f  p90 %.1f  max %.1f" % (
        title, len(times), times[0], statistics.median(times), times[min(len(times) - 1, int(len(times) * 0.9))],
        times[-1]))

starts = []
for run in range(runs):
    environment = home("start-%d" % run)
    begin = time.monotonic_ns()
    helper = subprocess.Popen([os.environ["HELPER"]], env=environment, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    while not ping():
        if helper.poll() is not None:
            raise SystemExit("Travok_Helper ended without serving")
        time.sleep(0.0005)
    starts.append(time.monotonic_ns() - begin)
    helper.terminate()
    helper.wait()
summary("exec to first answered ping", starts)

crashes = []
for run in range(runs):
    environment = home("crash-%d" % run, "QAEnableCrash=true\n")
    begin = time.monotonic_ns()
    subprocess.run([work + "/app/Travok_Helper"], env=environment, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    for _ in range(1000):
        records = glob.glob(work + "/app/reporter-*.txt")
        if records:
            break
        time.sleep(0.01)
    else:
        raise SystemExit("the reporter did not start")
    with open(records[0]) as record:
        start = int(record.readline().split()[1])
    os.remove(records[0])
    crashes.append(start - begin)
summary("exec to reporter start with QAEnableCrash", crashes)
PYTHON

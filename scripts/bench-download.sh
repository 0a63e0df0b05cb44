#!/usr/bin/env bash
# Download throughput of the file responder: curl fetches one file from bench_httpserver_download
# over plain HTTP and over TLS, beside reading the same file with dd (the limit: the file was just
# written, so every reader finds it in the page cache) and, as a yardstick for TLS, fetching it from
# OpenSSL's own test server (openssl s_server -WWW). Prints MiB/s per run and the median.
#   scripts/bench-download.sh [runs, default 3] [file size in MiB, default 1024]
# Builds the program in ./build (or $BUILD_DIR); a new build folder is configured for release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-3}
size_mib=${2:-1024}
server=$build/bin/bench_httpserver_download

for tool in curl openssl dd; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_httpserver_download >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

file=$work/data.bin
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$file"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

# Ports nothing listens on (the server layer checks the Host field, so it needs the real port).
read -r http_port https_port reference_port < <(/usr/bin/python3 -c '
import socket
s = [socket.socket() for _ in range(3)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
"$server" "$file" "$http_port" "$https_port" "$work/cert.pem" "$work/key.pem" &
pids+=($!)
(cd "$work" && exec openssl s_server -quiet -WWW -accept "$reference_port" -cert cert.pem -key key.pem \
  >/dev/null 2>&1) &
pids+=($!)
for port in "$http_port" "$https_port" "$reference_port"; do
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
  done
done

bytes=$((size_mib * 1024 * 1024))
mib_per_s() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / 1048576 / s }'; }
disk() {
  local start end
  start=$(date +%s.%N)
  dd if="$file" of=/dev/null bs=1M status=none
  end=$(date +%s.%N)
  mib_per_s "$bytes" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
}
download() {
  local result
  result=$(curl -s -o /dev/null -w '%{size_download} %{speed_download}' "$@")
  [ "${result%% *}" = "$bytes" ] || { echo "incomplete download: ${result%% *} of $bytes bytes" >&2; exit 1; }
  awk -v s="${result#* }" 'BEGIN { printf "%.0f", s / 1048576 }'
}
median() { tr ' ' '\n' | awk 'NF' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A results
for _ in $(seq "$runs"); do
  results[disk]+="$(disk) "
  results[http]+="$(download "http://127.0.0.1:$http_port/api/v1/file") "
  results[https]+="$(download --cacert "$work/cert.pem" "https://127.0.0.1:$https_port/api/v1/file") "
  results[reference]+="$(download --cacert "$work/cert.pem" "https://127.0.0.1:$reference_port/data.bin") "
done

echo "$size_mib MiB file, $runs runs, MiB/s (median, then each run)"
printf '%-28s %8s   %s\n' "reading the file (dd)" "$(median <<<"${results[disk]}")" "${results[disk]}"
printf '%-28s %8s   %s\n' "curl over HTTP" "$(median <<<"${results[http]}")" "${results[http]}"
printf '%-28s %8s   %s\n' "curl over TLS" "$(median <<<"${results[https]}")" "${results[https]}"
printf '%-28s %8s   %s\n' "curl from openssl s_server" "$(median <<<"${results[reference]}")" "${results[reference]}"

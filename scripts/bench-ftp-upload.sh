#!/usr/bin/env bash
# Uploads a file of the given size (default 1 GiB) to a local FTP server (pyftpdlib, as in the
# tests) with the crash reporter's FTP library and with curl (curl -T), side by side with
# farm-bench: both times and both peak memories.
#   scripts/bench-ftp-upload.sh [size in MiB, default 1024] [runs, default 3]
# Builds in ./build (or $BUILD_DIR); the file and the server's folder live in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
size=${1:-1024}
runs=${2:-3}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_crashreporter_ftpupload ipworks >/dev/null

work=$(mktemp -d)
mkfifo "$work/keep-open"
server_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$server_pid" ] && { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/home"
head -c "$((size * 1024 * 1024))" /dev/urandom >"$work/upload.bin"
# The server runs while the fifo is held open; its first line is its port.
/usr/bin/python3 "$root/testing/ftp_test_server.py" --home "$work/home" --user bench --password bench \
  <"$work/keep-open" >"$work/port" &
server_pid=$!
exec 3>"$work/keep-open"
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }

ours="$build/bin/bench_crashreporter_ftpupload 127.0.0.1 $port bench bench $work/upload.bin ours.bin"
theirs="curl -sS --ftp-pasv -T $work/upload.bin ftp://bench:bench@127.0.0.1:$port/curl.bin"
echo "upload of $size MiB to pyftpdlib on 127.0.0.1:$port, A = the FTP library, B = curl"
farm-bench -n "$runs" --warmup 1 --timeout 3000 --vs "$theirs" -- $ours
cmp "$work/upload.bin" "$work/home/ours.bin" && cmp "$work/upload.bin" "$work/home/curl.bin" \
  && echo "both uploads arrived whole"

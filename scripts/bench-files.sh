#!/usr/bin/env bash
# Folder copies, removals and walks of the file layer and the file services beside cp -a, rm -rf,
# du -sb and find | wc -l, side by side in one run (bench_helper_files): on a tmpfs and on ext4 on a loop
# device (an image in $TMPDIR, else /tmp), on btrfs on a loop device (where the copies sync each file, and the
# anchor is cp -a followed by sync of the copied files), all mounted in a private mount namespace, and on the
# file system of $TMPDIR. Then a copy of 10 small files onto a slow disk (ext4 on a loop device over an image
# that the tests' FUSE file system writes at 20 MB/s) where another program has 1 GiB written but not yet
# on it, beside cp -a and sync of the copied files. Last, the resident memory of the real Travok_Helper
# after each of ten selectJob picks of one folder of that many files, given by the selection hook
# (target: under 45 MiB after the tenth).
#   scripts/bench-files.sh [files, default 20000] [runs, default 3]
# The mounts need root (unshare -m, loop devices, FUSE); without it those parts are left out. Builds into
# ./build (or $BUILD_DIR); a new build folder is configured for release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
files=${1:-20000}
runs=${2:-3}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_helper_files Travok_Helper >/dev/null
bench=$build/bin/bench_helper_files

work=$(mktemp -d)
helper_pid=
cleanup() {
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null && wait "$helper_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
if [ "$(id -u)" = 0 ]; then
  mkdir "$work/tmpfs"
  echo "== tmpfs"
  unshare -m --propagation private sh -c 'mount -t tmpfs -o size=4g tmpfs "$1" && "$2" run "$1" "$3" "$4"' \
    sh "$work/tmpfs" "$bench" "$files" "$runs"

  image=$(mktemp "${TMPDIR:-/tmp}/bench-ext4-XXXXXX.img")
  mkdir "$work/ext4"
  truncate -s 6G "$image"
  mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$image"
  echo "== ext4 on a loop device"
  unshare -m --propagation private sh -c 'mount -o loop "$1" "$2" && "$3" run "$2" "$4" "$5"' \
    sh "$image" "$work/ext4" "$bench" "$files" "$runs"
  rm -f "$image"

  image=$(mktemp "${TMPDIR:-/tmp}/bench-btrfs-XXXXXX.img")
  mkdir "$work/btrfs"
  truncate -s 6G "$image"
  mkfs.btrfs -q -f "$image" >/dev/null
  echo "== btrfs on a loop device, against cp -a and sync of the copied files"
  unshare -m --propagation private sh -c 'mount -o loop "$1" "$2" && "$3" run "$2" "$4" "$5" synced' \
    sh "$image" "$work/btrfs" "$bench" "$files" "$runs"
  rm -f "$image"

  # The slow disk: the image lies on the tests' FUSE file system, which writes at 20 MB/s.
  mkdir "$work/backing" "$work/fuse" "$work/slow"
  truncate -s 3G "$work/backing/disk.img"
  mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$work/backing/disk.img"
  echo "== a slow disk (20 MB/s) with another program's 1 GiB pending"
  unshare -m --propagation private sh -c '
    /usr/bin/python3 "$1/testing/fuse_faulty_fs.py" slow-writes "$2/backing" "$2/fuse" &
    for look in $(seq 100); do mountpoint -q "$2/fuse" && break; sleep 0.1; done
    mount -o loop "$2/fuse/disk.img" "$2/slow" && "$3" pending "$2/slow" 1024 10 "$4"
    umount "$2/slow"; umount "$2/fuse"; wait' sh "$root" "$work" "$bench" "$runs"
  rm -f "$work/backing/disk.img"
fi
echo "== $(df --output=fstype "${TMPDIR:-/tmp}" | tail -1) (${TMPDIR:-/tmp})"
"$bench" run "${TMPDIR:-/tmp}" "$files" "$runs"

# The real helper: its resident memory at start and after each pick.
echo "== Travok_Helper, ten selectJob picks of a folder of $files files"
"$bench" tree flat "$work/picked" "$files"
WORK=$work HELPER=$build/bin/Travok_Helper PICKED=$work/picked /usr/bin/python3 - <<'PYTHON'
import http.client, os, re, subprocess, time, urllib.parse

work, picked = os.environ["WORK"], os.environ["PICKED"]
home = work + "/home"
os.makedirs(home + "/.config/Velmora", exist_ok=True)
environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_CACHE_HOME=home + "/.cache", QT_QPA_PLATFORM="offscreen")
for pick in range(1, 11):
    environment["TRAVOK_HELPER_SELECTJOB%d" % pick] = urllib.parse.quote(picked, safe="")
helper = subprocess.Popen([os.environ["HELPER"]], env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
served = re.search(r"127\.0\.0\.1:(\d+)/", helper.stdout.readline())
if not served:
    raise SystemExit("Travok_Helper does not serve")
port = int(served.group(1))

def request(method, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    connection.request(method, path, headers={"Host": "127.0.0.1:%d" % port})
    body = connection.getresponse().read().decode()
    connection.close()
    return body

def resident():
    with open("/proc/%d/status" % helper.pid) as status:
        return int(re.search(r"VmRSS:\s+(\d+) kB", status.read()).group(1)) / 1024

request("GET", "/api/v1/ping")
print("at start: %.1f MiB" % resident())
for pick in range(1, 11):
    begin = time.monotonic()
    body = request("GET", "/api/v1/selectJob?jobFolder=true")
    if '"status":true' not in body:
        raise SystemExit("selectJob failed: " + body)
    print("after pick %2d: %.1f MiB (%.2f s)" % (pick, resident(), time.monotonic() - begin))
request("POST", "/api/v1/exit")
helper.wait(10)
PYTHON

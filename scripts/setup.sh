#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent; run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  clang libclang-rt-dev clang-format
  qtbase5-dev qtbase5-dev-tools libqt5xml5 libqt5network5 libxcb1-dev
  libboost-dev libboost-system-dev libboost-filesystem-dev libboost-regex-dev
  libssl-dev nlohmann-json3-dev libcurl4-openssl-dev libicu-dev zlib1g-dev libbrotli-dev libzstd-dev
  libc-ares-dev libldap2-dev slapd
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pyftpdlib python3-brotli python3-zstandard python3-openssl python3-aiosmtpd python3-dnslib python3-websockets python3-fonttools python3-pdfminer python3-reportlab unicode-data
  xvfb xauth fonts-dejavu-core wrk attr e2fsprogs xfsprogs btrfs-progs exfatprogs exfat-fuse ntfs-3g bindfs python3-fusepy dosfstools fusefat locales openssl curl
  shared-mime-info chromium xdg-utils
  lldb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

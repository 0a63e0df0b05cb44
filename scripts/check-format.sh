#!/usr/bin/env bash
# Fails when clang-format (with the repository's .clang-format) would change a C++ source.
# Generated tables (foundation/core/data) are left as their generator writes them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
count=$(git ls-files '*.cpp' '*.h' ':!:foundation/core/data/*' | wc -l)
# clang-format names each file it would change in a warning line "<file>:<line>:<column>: ...".
unformatted=$(git ls-files -z '*.cpp' '*.h' ':!:foundation/core/data/*' |
  xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "$(echo "$unformatted" | wc -l) file(s) differ from .clang-format (clang-format -i <file>)"
  exit 1
fi
echo "format: $count files as .clang-format has them"

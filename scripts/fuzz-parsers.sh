#!/usr/bin/env bash
# Fuzzes the readers of texts that come from outside with libFuzzer (clang, ASan+UBSan), each target
# from its seeds (<folder>/fuzz/corpus/<name>):
#   range_set       range-set texts ("1-3,5,R2")                     foundation/fuzz
#   status_line     HTTP status lines                                network/fuzz
#   oauth_texts     OAuth 2 token responses, queries, log masking    network/fuzz
#   ftp_listing     FTP listing lines (LIST, MLSD, NLST)             platform/ipworks/fuzz
#   ftp_reply       FTP control-connection replies                   platform/ipworks/fuzz
#   secret_masking  the OAuth component's log masking                platform/ipworks/fuzz
#   response_head   HTTP answer heads: status, length, codings       platform/ipworks/fuzz
#   content_decoder coded bodies in pieces: deflate, gzip, br, zstd  platform/ipworks/fuzz
#   submit_id       the submitIds of the query routes                helper/fuzz
#   job_bodies      job request bodies, id and name checks, fitting  helper/fuzz
#   service_answers the web service's answers and their yes or no    helper/fuzz
# A target's dictionary, when it has one, is <folder>/fuzz/<name>.dict.
# Usage: scripts/fuzz-parsers.sh [runs per target, default 20000]
# SECONDS_PER_TARGET=n runs each target for n seconds instead; TARGETS="ftp_reply range_set" runs
# only those; FUZZ_SEED=n fixes libFuzzer's random seed (the test command uses 1, so that its runs
# repeat). What the runs find is kept in $FUZZ_WORK (default build-fuzz/parsers) and used again
# next time; the seeds are only read. Findings go to $FUZZ_WORK/findings; the exit status is 1 when
# there is one. Builds into build-fuzz (FUZZ_BUILD_DIR), as scripts/fuzz-httpserver.sh does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
work=${FUZZ_WORK:-$build/parsers}
runs=${1:-20000}

declare -A program=(
  [range_set]=foundation_fuzz_range_set [status_line]=network_fuzz_status_line
  [oauth_texts]=network_fuzz_oauth_texts [ftp_listing]=ipworks_fuzz_ftp_listing
  [ftp_reply]=ipworks_fuzz_ftp_reply [secret_masking]=ipworks_fuzz_secret_masking
  [response_head]=ipworks_fuzz_response_head [content_decoder]=ipworks_fuzz_content_decoder
  [submit_id]=helper_fuzz_submit_id
  [job_bodies]=helper_fuzz_job_bodies [service_answers]=helper_fuzz_service_answers
)
declare -A seeds=(
  [range_set]=foundation/fuzz/corpus/range_set [status_line]=network/fuzz/corpus/status_line
  [oauth_texts]=network/fuzz/corpus/oauth_texts [ftp_listing]=platform/ipworks/fuzz/corpus/ftp_listing
  [ftp_reply]=platform/ipworks/fuzz/corpus/ftp_reply [secret_masking]=platform/ipworks/fuzz/corpus/secret_masking
  [response_head]=platform/ipworks/fuzz/corpus/response_head
  [content_decoder]=platform/ipworks/fuzz/corpus/content_decoder [submit_id]=helper/fuzz/corpus/submit_id
  [job_bodies]=helper/fuzz/corpus/job_bodies [service_answers]=helper/fuzz/corpus/service_answers
)
targets=${TARGETS:-range_set status_line oauth_texts ftp_listing ftp_reply secret_masking response_head
  content_decoder submit_id job_bodies service_answers}

command -v clang++ >/dev/null || { echo "clang is not installed (scripts/setup.sh)" >&2; exit 1; }
# Blocks come from the system heap (the allocator's pass-through), where AddressSanitizer sees every
# byte written past one; an older build-fuzz without it is configured again.
if ! grep -qs "^TRAVOK_ALLOCATOR_PASSTHROUGH:BOOL=ON" "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTRAVOK_BUILD_FUZZERS=ON \
    -DTRAVOK_SANITIZE_ADDRESS=ON -DTRAVOK_ALLOCATOR_PASSTHROUGH=ON -DTRAVOK_BUILD_TESTS=OFF \
    -DTRAVOK_BUILD_BENCHMARKS=OFF >/dev/null
fi
names=()
for target in $targets; do names+=("${program[$target]}"); done
cmake --build "$build" --target "${names[@]}" >/dev/null

if [ -n "${SECONDS_PER_TARGET:-}" ]; then limit=(-max_total_time="$SECONDS_PER_TARGET"); else limit=(-runs="$runs"); fi
[ -n "${FUZZ_SEED:-}" ] && limit+=(-seed="$FUZZ_SEED")
findings=0
mkdir -p "$work/findings"
for target in $targets; do
  corpus=$work/$target
  mkdir -p "$corpus"
  log=$work/$target.log
  # A text that takes more than 10 s is a finding too: masking once searched for ever.
  options=("${limit[@]}" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/findings/$target-")
  dictionary=$root/${seeds[$target]%/corpus/*}/$target.dict
  [ -f "$dictionary" ] && options+=(-dict="$dictionary")
  started=$(date +%s)
  if "$build/bin/${program[$target]}" "${options[@]}" "$corpus" "$root/${seeds[$target]}" >"$log" 2>&1; then
    status=ok
  else
    status="finding (see $log and $work/findings)"
    findings=1
  fi
  executions=$(awk '/stat::number_of_executed_units:/ {print $2}' "$log")
  echo "$target: $status, ${executions:-0} executions in $(( $(date +%s) - started ))s, corpus $(ls "$corpus" | wc -l) files"
done
exit $findings

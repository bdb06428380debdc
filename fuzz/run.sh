#!/usr/bin/env bash
# fuzz/run.sh [-c] [-l LEN] [-w WORK] BUILD_DIR TARGET… [-- LIBFUZZER-FLAG…]
#
# Runs fuzz targets of a VQ_FUZZ tree (BUILD_DIR/fuzz/<target>_fuzz) one after the other, each
# seeded with the project's own inputs (fuzz/seeds/<target>/ and the designs of tests/data/),
# with its dictionary and the common limits; the flags after "--" are added (e.g. -runs=2000 or
# -max_total_time=600). TARGET "all" means every target. The seed and corpus folders live in
# WORK (default: a fresh folder under /tmp, removed at the end), never in the repository.
#   -c  also seed from the shared design collection beside the project (../shared/corpus), when
#       it is there.
#   -l  the largest input of the schematic targets, and the size the seed designs are cut down
#       to (default 262144 bytes). Long runs go several times faster with 16384.
# A crash, leak, time-out or out-of-memory input is kept in BUILD_DIR/fuzz-artifacts/ and fails
# the run. Exits non-zero when any target fails.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(dirname "$here")

shared=0
work=
design_len=262144
while getopts cl:w: opt; do
  case $opt in
    c) shared=1 ;;
    l) design_len=$OPTARG ;;
    w) work=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { echo "usage: fuzz/run.sh [-c] [-l LEN] [-w WORK] BUILD_DIR TARGET... [-- FLAG...]" >&2; exit 2; }
case $design_len in '' | *[!0-9]*) echo "fuzz/run.sh: -l needs a number of bytes" >&2; exit 2 ;; esac
build=$(cd "$1" && pwd) || exit 2
shift
all=(sexpr xml load_text load_files pipeline settings text_tool_call chat_reply)
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  if [ "$1" = all ]; then targets+=("${all[@]}"); else targets+=("$1"); fi
  shift
done
[ $# -gt 0 ] && shift
flags=("$@")

# The schematic targets take whole designs; the JSON and text targets need far less room.
max_len() {
  case $1 in
    settings | text_tool_call | chat_reply) echo 65536 ;;
    *) echo "$design_len" ;;
  esac
}
dictionary() {
  case $1 in
    settings | text_tool_call | chat_reply) echo "$here/json.dict" ;;
    *) echo "$here/schematic.dict" ;;
  esac
}

keep_work=1
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/vq-fuzz-run.XXXXXX) || exit 1
  keep_work=0
fi
mkdir -p "$work" "$build/fuzz-artifacts"
sources=()
[ $shared -eq 1 ] && [ -d "$project/../shared/corpus" ] && sources+=("$project/../shared/corpus")
if [ ! -d "$work/seeds" ]; then
  python3 "$here/seeds.py" "$work/seeds" "$design_len" "$project" "${sources[@]}" || exit 1
fi

failed=()
for t in "${targets[@]}"; do
  program="$build/fuzz/${t}_fuzz"
  [ -x "$program" ] || { echo "no fuzz target $program" >&2; failed+=("$t"); continue; }
  mkdir -p "$work/corpus/$t" "$work/seeds/$t"
  log="$work/$t.log"
  t0=$SECONDS
  "$program" -max_len="$(max_len "$t")" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -dict="$(dictionary "$t")" -artifact_prefix="$build/fuzz-artifacts/$t-" "${flags[@]}" \
    "$work/corpus/$t" "$work/seeds/$t" >"$log" 2>&1
  status=$?
  stats=$(grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec' "$log" | sed 's/^stat:://' | tr '\n' ' ')
  if [ $status -ne 0 ]; then
    echo "  $t: FAILED (exit $status, $((SECONDS - t0)) s); input kept in $build/fuzz-artifacts/"
    tail -n 60 "$log"
    failed+=("$t")
  else
    echo "  $t: ok ($((SECONDS - t0)) s; $stats)"
  fi
done

[ $keep_work -eq 0 ] && [ ${#failed[@]} -eq 0 ] && rm -rf "$work"
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets failed: ${failed[*]} (logs in $work)"; exit 1; }

#!/usr/bin/env bash
# Builds the fuzz targets (clang, in a build folder of their own) and runs every target for
# TIME seconds, several at once, then prints the executions and the findings of each.
#
#   fuzz/run.sh TIME
#
# Seeds come from fuzz/corpus/<target>/ (read only); what a run learns goes to
# <build>/fuzz/corpus/<target>/ and is used again by the next run of the same build, and a
# finding (crash, sanitizer report, leak, time-out, memory limit) is written to
# <build>/fuzz/findings/<target>/. The exit status is 1 when any target found something.
#
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_JOBS (targets run at once, default the
# number of processors), FUZZ_RSS_MB (2048), FUZZ_TIMEOUT (seconds one input may take, 10),
# FUZZ_TARGETS (a blank-separated subset).
set -uo pipefail

if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: $0 TIME (seconds per target)" >&2
  exit 2
fi
TIME=$1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
mkdir -p "$BUILD" && BUILD=$(cd "$BUILD" && pwd)
JOBS=${FUZZ_JOBS:-$(nproc)}
RSS_MB=${FUZZ_RSS_MB:-2048}
TIMEOUT=${FUZZ_TIMEOUT:-10}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFORECAST_FUZZ=ON -DFORECAST_BENCH=OFF >/dev/null || exit 1
fi
cmake --build "$BUILD" --target fuzz_targets -j"$(nproc)" >"$BUILD/fuzz-build.log" 2>&1 || {
  tail -n 40 "$BUILD/fuzz-build.log"
  echo "fuzz: the targets do not build (whole log: $BUILD/fuzz-build.log)" >&2
  exit 1
}

OUT=$BUILD/fuzz
TARGETS=${FUZZ_TARGETS:-$(cat "$OUT/targets.txt")}
mkdir -p "$OUT/logs"

# One target: its working corpus first (libFuzzer adds new inputs to the first folder), the
# seeds second. A guard a minute beyond TIME ends a target that stops answering.
run_target() {
  local t=$1
  local findings=$OUT/findings/$t corpus=$OUT/corpus/$t
  mkdir -p "$findings" "$corpus"
  local args=(-max_total_time="$TIME" -rss_limit_mb="$RSS_MB" -timeout="$TIMEOUT"
              -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "$ROOT/fuzz/dict/$t.dict" ] && args+=(-dict="$ROOT/fuzz/dict/$t.dict")
  ls "$findings" >"$OUT/logs/$t.before"
  timeout --kill-after=10 $((TIME + 60)) "$OUT/$t" "${args[@]}" "$corpus" "$ROOT/fuzz/corpus/$t" \
    >"$OUT/logs/$t.log" 2>&1
  echo $? >"$OUT/logs/$t.rc"
}

running=0
for t in $TARGETS; do
  if [ ! -x "$OUT/$t" ]; then
    echo "fuzz: no target $t in this build" >&2
    exit 1
  fi
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-22s %12s %10s %8s %9s  %s\n' target executions exec/s corpus findings notes
for t in $TARGETS; do
  log=$OUT/logs/$t.log
  rc=$(cat "$OUT/logs/$t.rc")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corpus=$(find "$OUT/corpus/$t" -type f | wc -l)
  new=$(comm -13 "$OUT/logs/$t.before" <(ls "$OUT/findings/$t"))
  found=$(printf '%s' "$new" | grep -c . || true)
  note=""
  if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then
    status=1
    note=$(grep -m1 -E '^(==[0-9]+==ERROR|\*\*\* invariant|SUMMARY)' "$log" || echo "exit status $rc")
    for f in $new; do note="$note; $OUT/findings/$t/$f"; done
    [ -n "$runs" ] || runs="?"
  fi
  printf '%-22s %12s %10s %8s %9s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "$corpus" "$found" "$note"
done
[ "$status" -eq 0 ] || echo "fuzz: findings above; the logs are in $OUT/logs/" >&2
exit "$status"

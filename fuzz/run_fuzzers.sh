#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on seed corpora
# from the test fixtures and data/x86. Fails on any finding (crash, sanitizer report,
# leak, hang, wrong message); prints each target's number of executions. With JOBS
# above 1 each target runs that many libFuzzer jobs at once; every log (the target's
# own and each job's fuzz-N.log) is kept under BUILD_DIR/fuzz-run/logs-<target>/.
# Usage: fuzz/run_fuzzers.sh [BUILD_DIR [SECONDS_PER_TARGET [JOBS]]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-fuzz}")"
seconds="${2:-60}"
jobs="${3:-1}"
targets=(pipeline run key_file order_file instr_set disasm asm include accept_file opcode_map)

CXX="${CXX:-clang++}" cmake -S "$root" -B "$build" -DOPFORGE_FUZZ=ON -DOPFORGE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

work="$build/fuzz-run"
rm -rf "$work" && mkdir -p "$work"
"$root/fuzz/make_corpus.sh" "$work/seeds"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for target in "${targets[@]}"; do
  corpus="$work/corpus-$target"
  mkdir -p "$corpus" "$work/findings-$target"
  cp "$work/seeds/$target"/* "$corpus"/
  logs="$work/logs-$target"
  mkdir -p "$logs"
  log="$logs/$target.log"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  # Run from the log directory: -jobs writes each job's fuzz-N.log into the current one.
  if (cd "$logs" && "$build/fuzz/${target}_fuzzer" "$corpus" -dict="$root/fuzz/opforge.dict" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$work/findings-$target/" "${parallel[@]}" >"$log" 2>&1); then
    result="no finding"
  else
    result="FINDING"
    status=1
  fi
  execs="$(cat "$logs"/*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{n += $1} END {print n}')"
  units="$(ls "$corpus" | wc -l)"
  echo "fuzz ${target}_fuzzer: ${execs:-?} executions in ${seconds} s ($jobs jobs), corpus $units inputs: $result"
  if [ "$result" != "no finding" ]; then
    grep -h -E -A40 'opforge fuzz finding|ERROR: |runtime error|SUMMARY' "$logs"/*.log | head -80 || tail -40 "$log"
    ls -l "$work/findings-$target"
  fi
done
exit "$status"

#!/usr/bin/env bash
# Random exploration, for longer than the gate's fixed runs: each target named (all
# of them when none is) runs JOBS libFuzzer jobs at once for SECONDS each, from a
# corpus kept under BUILD_DIR/campaign/corpus-<target> from one campaign to the next
# and grown from the seed corpus and every earlier finding. A finding is saved under
# BUILD_DIR/campaign/findings-<target>/; once it is mended, it goes into
# fuzz/regressions/<target>/, which the gate replays on every run. The logs, the
# target's own and each job's fuzz-N.log, are kept under BUILD_DIR/campaign/logs-<target>/.
# Usage: fuzz/campaign.sh [BUILD_DIR [SECONDS [JOBS [TARGET...]]]]
set -euo pipefail
source "$(dirname "$0")/fuzz_setup.sh"
build="$(realpath -m "${1:-$root/build-fuzz}")"
seconds="${2:-3600}"
jobs="${3:-4}"
[ $# -gt 3 ] && targets=("${@:4}")

build_targets "$build"
work="$build/campaign"
mkdir -p "$work"
rm -rf "$work/seeds"
make_seeds "$work/seeds"

status=0
for target in "${targets[@]}"; do
  corpus="$work/corpus-$target"
  findings="$work/findings-$target"
  logs="$work/logs-$target"
  mkdir -p "$corpus" "$findings"
  rm -rf "$logs" && mkdir -p "$logs"
  cp -n "$work/seeds/$target"/* "$corpus"/
  # Run from the log directory: -jobs writes each job's fuzz-N.log into the current one.
  if (cd "$logs" && "$build/fuzz/${target}_fuzzer" "$corpus" "${fuzz_options[@]}" -max_total_time="$seconds" \
      -print_final_stats=1 -artifact_prefix="$findings/" -jobs="$jobs" -workers="$jobs" >"$target.log" 2>&1); then
    result="no finding"
  else
    result="FINDING"
    status=1
  fi
  execs="$(cat "$logs"/*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{n += $1} END {print n}')"
  echo "campaign ${target}_fuzzer: ${execs:-?} executions in $seconds s ($jobs jobs)," \
    "corpus $(ls "$corpus" | wc -l) inputs: $result"
  if [ "$result" != "no finding" ]; then
    grep -h -E -A40 'opforge fuzz finding|ERROR: |runtime error|SUMMARY' "$logs"/*.log | head -80 || true
    ls -l "$findings"
  fi
done
exit "$status"

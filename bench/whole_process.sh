#!/usr/bin/env bash
# Whole-process cost: opforge on the shipped x86 set against the floor program, in one
# interleaved run of both, in the same temporary directory; medians and peak memory.
# Usage: bench/whole_process.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DOPFORGE_BENCH=ON)
set -euo pipefail
default_runs=1000
source "$(dirname "$0")/process_setup.sh"
cp "$source_dir"/data/x86/instr.key "$source_dir"/data/x86/instr.ord "$source_dir"/data/x86/instr.set "$work"/
# A first run, so that both programs rotate an existing quorvane.inc and quorvane.old.
(cd "$work" && "$build/opforge" >/dev/null 2>&1 && "$build/opforge" >/dev/null)
bytes=$(wc -c <"$work/quorvane.inc")
echo "input: data/x86 ($(cat "$work"/instr.* | wc -c) bytes), output: $bytes bytes, $runs runs each"

"${pin[@]}" "$build/bench/opforge_measure" "$work" "$runs" -- opforge "$build/opforge" -- floor "$build/bench/opforge_floor" "$bytes"

if command -v hyperfine >/dev/null; then
  echo
  echo "cross-check with hyperfine:"
  (cd "$work" && "${pin[@]}" hyperfine -N --warmup 50 --runs "$runs" --style basic \
    "$build/opforge" "$build/bench/opforge_floor $bytes" 2>&1 | grep -E 'Benchmark|Time|Range|±|faster' || true)
fi

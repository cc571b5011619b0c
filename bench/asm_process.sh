#!/usr/bin/env bash
# Whole-process cost of assembling every sample line: opforge-asm on the file of all
# sample lines against NASM on the same lines, interleaved in one run; medians and
# peak memory. Lines that NASM refuses are left out of both files.
# Usage: bench/asm_process.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DOPFORGE_BENCH=ON)
set -euo pipefail
default_runs=20
source "$(dirname "$0")/process_setup.sh"
cp "$source_dir/data/x86/quorvane.inc" "$work/"
"$build/bench/opforge_asm_samples" "$work" >/dev/null
{ nasm -f bin -o "$work/probe.bin" "$work/samples.nasm" 2>&1 || true; } | sed -n -e 's/^[^:]*:\([0-9]*\): error:.*/\1/p' \
  -e 's/^[^:]*:\([0-9]*\): warning: label alone.*/\1/p' |
  sort -un >"$work/refused"
"$build/bench/opforge_asm_samples" "$work" "$work/refused" >/dev/null
mv "$work/samples.asm" "$work/lines.asm" && mv "$work/samples.nasm" "$work/lines.nasm"
lines=$(wc -l <"$work/lines.asm")
echo "input: $lines sample lines ($(wc -l <"$work/refused") that NASM refuses left out), $runs runs each;" \
  "opforge-asm writes $("$build/opforge-asm" -o "$work/ours.bin" "$work/lines.asm" -i "$work/quorvane.inc" \
  && wc -c <"$work/ours.bin") bytes, NASM $(nasm -f bin -o "$work/nasm.bin" "$work/lines.nasm" && wc -c <"$work/nasm.bin")"

"$build/bench/opforge_measure" "$work" "$runs" \
  -- opforge-asm "$build/opforge-asm" -o ours.bin lines.asm \
  -- nasm "$(command -v nasm)" -f bin -o nasm.bin lines.nasm

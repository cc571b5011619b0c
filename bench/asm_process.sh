#!/usr/bin/env bash
# Whole-process cost of assembling every sample line: opforge-asm on the file of all
# sample lines against NASM, yasm and GNU as on the same lines, interleaved in one
# run; medians and peak memory. Lines that any of the four refuses are left out of
# every file: opforge_asm_samples leaves out those opforge-asm refuses, and the lines
# the others refuse are dropped and the files written again until all four take
# every line. The counts of each are reported. The set is written ASM_COPIES times
# (default 3), so that the input is over 1 MiB. opforge-asm -o syncs its output file
# to the disk before it renames it into place; NASM, yasm and GNU as do not sync theirs.
# With BEFORE set to another build
# directory, its opforge-asm runs in the same interleaved measurement, second.
# Usage: bench/asm_process.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DOPFORGE_BENCH=ON)
set -euo pipefail
default_runs=20
source "$(dirname "$0")/process_setup.sh"
cp "$source_dir/data/x86/quorvane.inc" "$work/"
cd "$work"

# The sample numbers of the lines an assembler's messages name: "FILE:LINE: error:"
# (NASM, yasm), "FILE:LINE: Error:" (GNU as), and a line NASM and yasm take for a
# label because they do not know its mnemonic. Each file has three header lines.
refused_samples() {
  { "$@" 2>&1 || true; } |
    sed -n -e 's/^[^:]*:\([0-9]*\): \(error\|Error\):.*/\1/p' -e 's/^[^:]*:\([0-9]*\): warning: label alone.*/\1/p' |
    sort -un | awk 'NR == FNR { sample[NR] = $1; next } { print sample[$1 - 3] }' samples.index -
}

: >drop
for round in 1 2 3 4 5; do
  written=$("$build/bench/opforge_asm_samples" . drop "${ASM_COPIES:-3}")
  refused_samples nasm -f bin -o nasm.bin samples.nasm >nasm.refused
  refused_samples yasm -f bin -o yasm.bin samples.nasm >yasm.refused
  refused_samples as --32 -o gas.o samples.s >gas.refused
  echo "round $round: $written; refused by NASM $(wc -l <nasm.refused), yasm $(wc -l <yasm.refused)," \
    "GNU as $(wc -l <gas.refused)"
  new=$(cat nasm.refused yasm.refused gas.refused | sort -un)
  [ -n "$new" ] || break
  printf '%s\n' "$new" >>drop
done
[ -z "$new" ] || { echo "the peers still refuse lines after $round rounds" >&2; exit 1; }

lines=$(wc -l <samples.asm)
"$build/opforge-asm" -o ours.bin samples.asm
echo "input: $lines sample lines that all four take ($(wc -c <samples.asm) bytes), $runs runs each;" \
  "opforge-asm -o syncs its file, the others do not; bytes written: opforge-asm" \
  "$(wc -c <ours.bin), NASM $(wc -c <nasm.bin), yasm $(wc -c <yasm.bin), GNU as $(size -A gas.o | awk '$1 == ".text" {print $2}')"

"${pin[@]}" "$build/bench/opforge_measure" "$work" "$runs" \
  -- opforge-asm "$build/opforge-asm" -o ours.bin samples.asm \
  ${BEFORE:+-- opforge-asm-before "$BEFORE/opforge-asm" -o before.bin samples.asm} \
  -- nasm "$(command -v nasm)" -f bin -o nasm.bin samples.nasm \
  -- yasm "$(command -v yasm)" -f bin -o yasm.bin samples.nasm \
  -- as "$(command -v as)" --32 -o gas.o samples.s

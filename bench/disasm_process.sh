#!/usr/bin/env bash
# Whole-process cost of a listing: opforge-disasm on a file of random bytes (1 MiB, or
# DISASM_MIB MiB)
# against objdump -D -b binary -m i8086 -M intel and ndisasm -b 16 on the same file,
# interleaved in one run; medians and peak memory. All write their listing to /dev/null.
# With BEFORE set to another build directory, its opforge-disasm runs second.
# Usage: bench/disasm_process.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DOPFORGE_BENCH=ON)
set -euo pipefail
default_runs=20
source "$(dirname "$0")/process_setup.sh"
cp "$source_dir/data/x86/quorvane.inc" "$work/"
mib=${DISASM_MIB:-1}
# The same bytes on every run of the script.
LC_ALL=C awk -v bytes=$((mib * 1048576)) 'BEGIN { srand(20261220); for (i = 0; i < bytes; i++) printf "%c", int(rand() * 256) }' \
  >"$work/random.bin"
echo "input: $mib MiB of random bytes, $runs runs each;" \
  "$("$build/opforge-disasm" "$work/random.bin" -i "$work/quorvane.inc" | wc -l) lines from opforge-disasm," \
  "$(objdump -D -b binary -m i8086 -M intel "$work/random.bin" | wc -l) from objdump," \
  "$(ndisasm -b 16 -o 100h "$work/random.bin" | wc -l) from ndisasm"

"${pin[@]}" "$build/bench/opforge_measure" "$work" "$runs" \
  -- opforge-disasm "$build/opforge-disasm" random.bin \
  ${BEFORE:+-- opforge-disasm-before "$BEFORE/opforge-disasm" random.bin} \
  -- objdump "$(command -v objdump)" -D -b binary -m i8086 -M intel random.bin \
  -- ndisasm "$(command -v ndisasm)" -b 16 -o 100h random.bin

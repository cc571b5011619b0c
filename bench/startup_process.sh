#!/usr/bin/env bash
# Start-up cost, where reading the include file is most of a run: the whole process on
# one byte and on one line, as a debugger's user runs the programs one line at a time.
# opforge-disasm -x 90 against ndisasm -b 16 on a file of that byte, and opforge-asm
# -e nop (which writes to standard output) against nasm -f bin on a file of that line
# (which writes its output file without syncing it), interleaved; medians and peak
# memory, then the minor page faults of one run of each (GNU time) and the
# instructions of one run of each under callgrind when valgrind is installed. With
# BEFORE set to another build directory, its programs run second.
# Usage: bench/startup_process.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DOPFORGE_BENCH=ON)
set -euo pipefail
default_runs=500
source "$(dirname "$0")/process_setup.sh"
cp "$source_dir/data/x86/quorvane.inc" "$work/"
printf '\220' >"$work/nop.bin"
printf 'nop\n' >"$work/nop.asm"
echo "input: one byte (90h) and one line (nop), $runs runs each"

"${pin[@]}" "$build/bench/opforge_measure" "$work" "$runs" \
  -- opforge-disasm "$build/opforge-disasm" -x 90 \
  ${BEFORE:+-- opforge-disasm-before "$BEFORE/opforge-disasm" -x 90} \
  -- ndisasm "$(command -v ndisasm)" -b 16 nop.bin
echo
"${pin[@]}" "$build/bench/opforge_measure" "$work" "$runs" \
  -- opforge-asm "$build/opforge-asm" -e nop \
  ${BEFORE:+-- opforge-asm-before "$BEFORE/opforge-asm" -e nop} \
  -- nasm "$(command -v nasm)" -f bin -o nasm.bin nop.asm

# A short run's time is as much its page faults as its instructions: each page the
# process first touches (the loader's, the C library's, the heap's) costs a fault.
if [ -x /usr/bin/time ]; then
  echo
  faults() { (cd "$work" && /usr/bin/time -f %R "$@" 2>&1 >/dev/null | tail -1); }
  echo "minor page faults of one run:" \
    "opforge-disasm -x 90 $(faults "$build/opforge-disasm" -x 90)," \
    ${BEFORE:+"before $(faults "$BEFORE/opforge-disasm" -x 90),"} \
    "ndisasm $(faults "$(command -v ndisasm)" -b 16 nop.bin);" \
    "opforge-asm -e nop $(faults "$build/opforge-asm" -e nop)," \
    ${BEFORE:+"before $(faults "$BEFORE/opforge-asm" -e nop),"} \
    "nasm $(faults "$(command -v nasm)" -f bin -o nasm.bin nop.asm)"
fi

if command -v valgrind >/dev/null; then
  echo
  instructions() {
    (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1)
    callgrind_annotate "$work/callgrind.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { print $1; exit }'
  }
  echo "instructions of one run (callgrind):" \
    "opforge-disasm -x 90 $(instructions "$build/opforge-disasm" -x 90)," \
    ${BEFORE:+"before $(instructions "$BEFORE/opforge-disasm" -x 90),"} \
    "ndisasm $(instructions ndisasm -b 16 nop.bin);" \
    "opforge-asm -e nop $(instructions "$build/opforge-asm" -e nop)," \
    ${BEFORE:+"before $(instructions "$BEFORE/opforge-asm" -e nop),"} \
    "nasm $(instructions nasm -f bin -o nasm.bin nop.asm)"
fi

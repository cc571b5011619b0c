#!/usr/bin/env bash
# A change measured against the build before it, side by side in one run on one CPU:
# the in-process benchmarks of the assembler and the disassembler, one repetition of
# the earlier build and one of the later in turn (with Zydis and Capstone in the later
# one's disassembler benchmark), medians of the processor time; then the
# whole-process comparisons with both builds' programs interleaved.
# Usage: bench/before_after.sh BEFORE_DIR AFTER_DIR [REPETITIONS [RUNS]]
#   (both configured with -DOPFORGE_BENCH=ON and built)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
before=$(cd "${1:?usage: $0 BEFORE_DIR AFTER_DIR [REPETITIONS [RUNS]]}" && pwd)
after=$(cd "${2:?usage: $0 BEFORE_DIR AFTER_DIR [REPETITIONS [RUNS]]}" && pwd)
repetitions=${3:-7}
runs=${4:-20}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The processor time in ms of each benchmark of one repetition, as "NAME TIME" lines.
one_repetition() {
  taskset -c "$cpu" "$1" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
    awk -F, -v side="$2" '/^"BM_/ { gsub(/"/, "", $1); print side "/" $1, $4 }'
}
for ((r = 0; r < repetitions; ++r)); do
  for side in before after; do
    dir=$before
    [ "$side" = after ] && dir=$after
    one_repetition "$dir/bench/opforge_asm_bench" "$side" >>"$work/times"
    one_repetition "$dir/bench/opforge_disasm_bench" "$side" >>"$work/times"
  done
done
echo "in process, median processor time of $repetitions repetitions taken in turn (ms):"
sort "$work/times" | awk '
  { times[$1] = times[$1] " " $2; n[$1]++ }
  END {
    for (name in times) {
      count = split(substr(times[name], 2), t, " ")
      for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
      median = count % 2 ? t[(count + 1) / 2] : (t[count / 2] + t[count / 2 + 1]) / 2
      printf "  %-40s %10.2f\n", name, median
    }
  }' | sort
echo
BEFORE=$before "$source_dir/bench/asm_process.sh" "$after" "$runs"
echo
BEFORE=$before "$source_dir/bench/disasm_process.sh" "$after" "$runs"

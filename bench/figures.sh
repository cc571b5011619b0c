#!/usr/bin/env bash
# Every speed figure that the README and docs/benchmarks.md state, measured in one run
# and printed as a Markdown table that docs/benchmarks.md takes as it is: the start-up
# (bench/startup_process.sh), the disassembler in process against Zydis and Capstone,
# the disassembler as a whole process against objdump and ndisasm on 1 MiB and 16 MiB
# (bench/disasm_process.sh), the assembler in process and as a whole process against
# NASM, yasm and GNU as (bench/asm_process.sh), and the generator against its floor in
# process and as a whole process (bench/whole_process.sh). Each figure is the median
# (and the min) of runs of ours and the peer's interleaved on one CPU (BENCH_CPU,
# default the last one); the load average is taken before each part.
# The parts' own output goes to standard error and to BUILD_DIR/figures.log, the table
# to standard output.
# Usage: bench/figures.sh [BUILD_DIR]
#   BUILD_DIR (default build-figures) is configured with -DOPFORGE_BENCH=ON and
#   BUILD_TYPE (default Release) and built here with JOBS (default 4) jobs.
#   Runs: STARTUP_RUNS (500), DISASM_RUNS (20 on 1 MiB), DISASM_16_RUNS (5 on
#   16 MiB), ASM_RUNS (20), GENERATOR_RUNS (1000), REPETITIONS (9, in process).
set -euo pipefail
usage="usage: $0 [BUILD_DIR]"
case ${1:-} in
  -h | --help) echo "$usage"; exit 0 ;;
  -*) echo "$0: unknown option $1" >&2; echo "$usage" >&2; exit 1 ;;
esac
[ $# -le 1 ] || { echo "$usage" >&2; exit 1; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-figures}
build_type=${BUILD_TYPE:-Release}
repetitions=${REPETITIONS:-9}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}

cmake -S "$source_dir" -B "$build" -DOPFORGE_BENCH=ON -DOPFORGE_TESTS=OFF -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target opforge opforge-disasm opforge-asm opforge_bench \
  opforge_disasm_bench opforge_asm_bench opforge_asm_samples opforge_floor opforge_measure >/dev/null
build=$(cd "$build" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
log=$build/figures.log
: >"$log"

load() { cut -d' ' -f1 /proc/loadavg; }
loads=()
# part NAME COMMAND...: runs the command, its output kept in $logs/NAME and shown.
part() {
  local name=$1
  shift
  loads+=("$(load)")
  echo "== $name, load $(load), $(date -u +%H:%M:%S)" | tee -a "$log" >&2
  "$@" 2>&1 | tee "$logs/$name" | tee -a "$log" >&2
}

# One in-process benchmark program on the CPU: every repetition of each benchmark
# (those of different benchmarks in a random order), one line each.
in_process() {
  taskset -c "$cpu" "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=false --benchmark_min_time=0.5 \
    --benchmark_color=false
}

# Instructions of one run under callgrind, in the directory DIR.
instructions() {
  local dir=$1
  shift
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$logs/callgrind.out" "$@" >/dev/null 2>&1)
  callgrind_annotate "$logs/callgrind.out" 2>/dev/null | awk '/PROGRAM TOTALS/ && !found { gsub(/,/, "", $1); print $1; found = 1 }'
}
# The reading of the include file is about what a run of -x 90 costs beyond one that
# only answers --version (which reads no tables).
reading_instructions() {
  local dir=$logs/include_reading
  mkdir -p "$dir"
  cp "$source_dir/data/x86/quorvane.inc" "$dir/"
  local whole bare
  whole=$(instructions "$dir" "$build/opforge-disasm" -x 90)
  bare=$(instructions "$dir" "$build/opforge-disasm" --version)
  echo "instructions: opforge-disasm -x 90 $whole, --version $bare, reading $((whole - bare))"
}

commit=$(git -C "$source_dir" rev-parse --short HEAD)
git -C "$source_dir" diff --quiet HEAD || commit="$commit with changes"
started=$(date -u '+%Y-%m-%d %H:%M')
start_seconds=$(date +%s)

part startup "$source_dir/bench/startup_process.sh" "$build" "${STARTUP_RUNS:-500}"
command -v valgrind >/dev/null && part reading reading_instructions
part disasm_in_process in_process opforge_disasm_bench 'BM_'
part disasm_1 env DISASM_MIB=1 "$source_dir/bench/disasm_process.sh" "$build" "${DISASM_RUNS:-20}"
part disasm_16 env DISASM_MIB=16 "$source_dir/bench/disasm_process.sh" "$build" "${DISASM_16_RUNS:-5}"
part asm_in_process in_process opforge_asm_bench 'BM_AssembleSampleLines'
part asm "$source_dir/bench/asm_process.sh" "$build" "${ASM_RUNS:-20}"
part generator_in_process in_process opforge_bench 'BM_FullGeneration$|BM_FloorWriteLines$'
part generator "$source_dir/bench/whole_process.sh" "$build" "${GENERATOR_RUNS:-1000}"
loads+=("$(load)")
seconds=$(($(date +%s) - start_seconds))

# process PART LABEL: median, min and median processor time (µs) of a program's runs.
process() {
  awk -v label="$2" '$1 == label && NF == 7 && $2 ~ /^[0-9]+$/ { print $3, $4, $6; found = 1; exit }
    END { if (!found) print "? ? ?" }' "$logs/$1"
}
# benchmark PART NAME: median and min processor time (ms) of a benchmark's repetitions.
benchmark() {
  awk -v name="$2" '
    $1 == name { scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1; t[++n] = $4 * scale }
    END {
      if (!n) { print "? ?"; exit }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
      print (n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2), t[1]
    }' "$logs/$1"
}
# row WHAT UNIT GOAL OURS... -- PEER...: one row of the table from the figures of ours
# and of a peer (median, min and optionally processor time, in µs or ms; UNIT says
# which to show: µs or ms). GOAL is the most ours / peer may be, or empty.
row() {
  local what=$1 unit=$2 goal=$3
  shift 3
  local ours=() peer=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  awk -v what="$what" -v unit="$unit" -v goal="$goal" -v ours="${ours[*]}" -v peer="${peer[*]}" '
  function show(v) { return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.3g", v) }
  BEGIN {
    n = split(ours, o, " "); split(peer, p, " ")
    if (o[1] == "?" || p[1] == "?") {
      printf "figures.sh: no figure for %s\n", what > "/dev/stderr"
      printf "| %s | ? | ? | ? | %s | ? |\n", what, goal == "" ? "" : "at most " goal
      exit
    }
    ratio = sprintf("%.3f", o[1] / p[1])
    figure = sprintf("**%s** (min %.3f", ratio, o[2] / p[2])
    if (n > 2) figure = figure sprintf(", processor time %.3f", o[3] / p[3])
    met = goal == "" ? "" : ratio + 0 <= goal + 0 ? "yes" : "**no**"
    printf "| %s | %s %s | %s %s | %s) | %s | %s |\n", what, show(o[1]), unit, show(p[1]), unit, figure,
      goal == "" ? "" : "at most " goal, met
  }'
}
# Times scaled by a factor: µs as ms for the whole-process parts, ms as µs.
scaled() { awk -v by="$1" '{ for (i = 1; i <= NF; i++) printf "%s%s", (i > 1 ? " " : ""), ($i == "?" ? "?" : $i * by); print "" }'; }
ms() { scaled 0.001; }

load_range=$(printf '%s\n' "${loads[@]}" | sort -n | sed -n '1p;$p' | paste -sd' ' | sed 's/ / to /')
cat <<EOF
Measured with \`bench/figures.sh\` on commit $commit, from $started UTC ($seconds s):
$(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr),
$(c++ --version | head -1), build type $build_type, every measurement pinned to CPU $cpu.
Load average (one minute) from $load_range during the run. Each ratio is ours / the
peer's, of the medians (and of the mins) of interleaved runs: $repetitions repetitions in
process, ${STARTUP_RUNS:-500} runs at start-up, ${DISASM_RUNS:-20} on 1 MiB, ${DISASM_16_RUNS:-5} on 16 MiB, ${ASM_RUNS:-20} for the assembler, ${GENERATOR_RUNS:-1000} for the generator.

| measure | ours | peer | ours / peer, median | goal | met |
|---|---|---|---|---|---|
EOF
row 'start-up, `opforge-disasm -x 90` / `ndisasm -b 16` on one byte' µs 0.7 \
  $(process startup opforge-disasm) -- $(process startup ndisasm)
row 'start-up, `opforge-asm -e nop` / `nasm -f bin` on one line' µs 0.6 \
  $(process startup opforge-asm) -- $(process startup nasm)
if [ -s "$logs/reading" ]; then
  read -r whole bare reading < <(sed -n 's/.*-x 90 \([0-9]*\), --version \([0-9]*\), reading \([0-9]*\)/\1 \2 \3/p' "$logs/reading")
  awk -v whole="$whole" -v bare="$bare" -v r="$reading" 'BEGIN {
    printf "| instructions to read the shipped include file (callgrind: `-x 90` %.2f M less `--version` %.2f M) |", whole / 1e6, bare / 1e6
    printf " %.2f M | | | under 2 M | %s |\n", r / 1e6, r < 2e6 ? "yes" : "**no**" }'

fi
for peer in Zydis Capstone; do
  row "decode and format 1 MiB of random bytes in process, processor time: table-driven / $peer" ms 0.15 \
    $(benchmark disasm_in_process BM_TableDrivenDecodeFormat) -- $(benchmark disasm_in_process "BM_${peer}DecodeFormat")
done
if grep -q '^BM_TableDrivenDecode ' "$logs/disasm_in_process"; then
  row "decoding alone, the same bytes in process, processor time: table-driven / Zydis" ms '' \
    $(benchmark disasm_in_process BM_TableDrivenDecode) -- $(benchmark disasm_in_process BM_ZydisDecode)
fi
for size in 1 16; do
  row "whole process on $size MiB of random bytes: \`opforge-disasm\` / \`objdump -D\`" ms 0.07 \
    $(process disasm_$size opforge-disasm | ms) -- $(process disasm_$size objdump | ms)
  row "whole process on $size MiB of random bytes: \`opforge-disasm\` / \`ndisasm\`" ms '' \
    $(process disasm_$size opforge-disasm | ms) -- $(process disasm_$size ndisasm | ms)
done
asm_input=$(sed -n 's/^input: \([0-9]*\) sample lines that all four take (\([0-9]*\) bytes).*/\1 lines, \2 bytes/p' "$logs/asm")
for peer in 'nasm NASM 0.07' 'yasm yasm ' 'as GNU_as 0.2'; do
  read -r label name goal <<<"$peer"
  row "whole process on the sample lines ($asm_input): \`opforge-asm -o\` (synced) / ${name/_/ } (not synced)" ms "$goal" \
    $(process asm opforge-asm | ms) -- $(process asm "$label" | ms)
done
# The lines assembled, from the benchmark's counter (lines=21.376k).
asm_lines=$(awk '$1 == "BM_AssembleSampleLines" { for (i = 6; i <= NF; i++) if ($i ~ /^lines=/) {
    n = substr($i, 7); print n * ($i ~ /k$/ ? 1000 : $i ~ /M$/ ? 1e6 : 1); exit } }' "$logs/asm_in_process")
benchmark asm_in_process BM_AssembleSampleLines | awk -v n="${asm_lines:-0}" '{
  printf "| every sample line assembled in process (`BM_AssembleSampleLines`, %d lines), processor time |", n
  printf " %.4g ms (min %.4g), %.2f million lines per second | | | | |\n", $1, $2, n / $1 / 1000 }'
row 'full generation of `data/x86` in memory / the floor (its lines appended to memory), processor time' µs 3 \
  $(benchmark generator_in_process BM_FullGeneration | scaled 1000) -- \
  $(benchmark generator_in_process BM_FloorWriteLines | scaled 1000)
row 'whole process: `opforge` / the floor program (both sync their file)' ms 1.3 \
  $(process generator opforge | ms) -- $(process generator floor | ms)
# peak PART LABEL...: the peak resident memory of each program, in KiB.
peak() {
  local part=$1 label
  shift
  for label in "$@"; do
    echo "$label $(awk -v label="$label" '$1 == label && NF == 7 && $2 ~ /^[0-9]+$/ { print $7 }' "$logs/$part")"
  done | paste -sd, | sed 's/,/, /g'
}
disasm_peak=$(awk '$1 == "opforge-disasm" && NF == 7 { print $7 }' "$logs/disasm_16")
asm_peak=$(awk '$1 == "opforge-asm" && NF == 7 { print $7 }' "$logs/asm")
echo "| peak resident memory: \`opforge-disasm\` on 16 MiB / \`opforge-asm -o\` on the sample lines |" \
  "$disasm_peak / $asm_peak KiB | $(peak disasm_16 objdump ndisasm) / $(peak asm nasm yasm as) KiB | |" \
  "at most 4096 KiB | $([ "${disasm_peak:-99999}" -le 4096 ] && [ "${asm_peak:-99999}" -le 4096 ] && echo yes || echo '**no**') |"
cat <<EOF

\`opforge-asm -o\` syncs its output file to the disk before it renames it into place;
NASM, yasm and GNU as do not sync theirs, so those wall times favour them. The
disassemblers all write their listing to \`/dev/null\`.
EOF

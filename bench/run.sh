#!/usr/bin/env bash
# All benchmark figures in one go: the machine, the in-process benchmarks (full
# generation, phases, floor, growth), the whole-process comparison, and the
# disassembler against Zydis and Capstone in process and against objdump and ndisasm
# as a whole process, the assembler on every sample line in process and against
# NASM, yasm and GNU as as a whole process; the workbench programs (map, diff, check)
# on data/x86; last
# the differential check of the disassembler on a random stream of a million
# instructions and the long fault runs (bench/faults.sh), both in the test build.
# Usage: bench/run.sh [BUILD_DIR]   (default: build-bench, configured and built here)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-bench}
cmake -S "$source_dir" -B "$build" -DOPFORGE_BENCH=ON -DOPFORGE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target opforge opforge-disasm opforge-asm opforge-map opforge-diff opforge-check opforge_bench opforge_disasm_bench opforge_asm_bench opforge_asm_samples opforge_floor opforge_measure >/dev/null

# One in-process benchmark program on one CPU (BENCH_CPU, default the last one):
# five repetitions of each benchmark, those of different benchmarks interleaved in a
# random order so that a drifting machine does not favour one side of a comparison;
# their aggregates only, each repetition at least the given seconds.
in_process() {
  taskset -c "${BENCH_CPU:-$(($(nproc) - 1))}" "$build/bench/$1" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_min_time="$2"
}

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
  "$(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "compiler: $(c++ --version | head -1), build type: ${BUILD_TYPE:-RelWithDebInfo}"
echo
in_process opforge_bench 0.5
echo
"$source_dir/bench/whole_process.sh" "$build" "${RUNS:-1000}"
echo
"$source_dir/bench/startup_process.sh" "$build" "${STARTUP_RUNS:-500}"
echo
in_process opforge_disasm_bench 1
echo
"$source_dir/bench/disasm_process.sh" "$build" "${DISASM_RUNS:-20}"
echo
in_process opforge_asm_bench 1
echo
"$source_dir/bench/asm_process.sh" "$build" "${ASM_RUNS:-20}"
echo
# The differential check's random stream at full length: a million instructions
# against Zydis and objdump (the test suite reads 100000). It needs the test build.
tests_build=${TESTS_BUILD:-$source_dir/build-bench-tests}
cmake -S "$source_dir" -B "$tests_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tests_build" -j"$(nproc)" --target opforge_x86_tests opforge_consumer_tests >/dev/null
# opforge-map, opforge-diff and opforge-check on data/x86.
"$source_dir/bench/workbench_process.sh" "$build" "$tests_build" "${WORKBENCH_RUNS:-20}"
echo
OPFORGE_RANDOM_INSTRUCTIONS=1000000 "$tests_build/tests/opforge_x86_tests" \
  --gtest_filter='DifferentialCheck.RandomStreamAgreesWithZydisAndObjdump'
echo
# The peak memory of opforge-disasm on 1 GiB of bytes and of opforge-asm on 100 MB of
# lines against small inputs (the suite takes 16 MiB of each).
OPFORGE_DISASM_MB=1024 OPFORGE_ASM_MB=100 "$tests_build/tests/opforge_consumer_tests" \
  --gtest_filter='Streaming.PeakMemoryDoesNotGrowWithTheInput' | grep -E '^peak|OK|FAILED'
echo
"$source_dir/bench/faults.sh" "$tests_build"

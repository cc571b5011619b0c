#!/usr/bin/env bash
# The long versions of the fault tests that CI runs briefly: runs started together in
# one directory (2 and 8 at a time), runs killed at random moments, the peak memory of
# a run on a large file of comment lines against a small one, and the CMake example
# built from two build trees at once.
# Usage: bench/faults.sh [BUILD_DIR [PARALLEL_ROUNDS [KILL_ROUNDS [COMMENT_MB [CMAKE_ROUNDS]]]]]
#   (BUILD_DIR with the tests; default build, configured and built here)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build}
cmake -S "$source_dir" -B "$build" -DOPFORGE_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target opforge opforge_faults_tests opforge_docs_tests >/dev/null

echo "machine: $(nproc) CPUs, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)," \
  "file system of the temporary directory: $(df -T "${TMPDIR:-/tmp}" | awk 'NR == 2 {print $2}')"
status=0
run() {
  local started=$SECONDS log
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=1
  grep -E '^\[ +(OK|FAILED) +\]|^peak resident memory|Failure' "$log" || true
  rm -f "$log"
  echo "  ($((SECONDS - started)) s)"
}
echo "runs started together, ${2:-1000} rounds each of 2 and of 8:"
OPFORGE_PARALLEL_ROUNDS=${2:-1000} run "$build/tests/opforge_faults_tests" --gtest_filter='ConcurrentRuns.RunsStartedTogether*'
echo "killed runs, ${3:-500} rounds:"
OPFORGE_KILL_ROUNDS=${3:-500} run "$build/tests/opforge_faults_tests" --gtest_filter='ConcurrentRuns.AKilledRun*'
echo "peak memory, ${4:-300} MB of comment lines:"
OPFORGE_COMMENT_MB=${4:-300} run "$build/tests/opforge_faults_tests" --gtest_filter='Faults.MemoryDoesNotGrowWithTheInput'
echo "CMake example from two build trees at once, ${5:-100} rounds:"
OPFORGE_CMAKE_ROUNDS=${5:-100} run "$build/tests/opforge_docs_tests" --gtest_filter='CMakeExample.TwoBuildTreesAtOnce'
exit "$status"

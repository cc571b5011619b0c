#!/usr/bin/env bash
# The workbench programs on data/x86 as whole processes, median of RUNS runs each:
# opforge-map (text and page), opforge-diff (the shipped include against itself and
# against one with femms added), and opforge-check with the four tools against the
# suite's differential test (three runs each), which it runs the same code as.
# Usage: bench/workbench_process.sh BUILD_DIR TESTS_BUILD_DIR [RUNS]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
tests_build=$(realpath "$2")
runs=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir"/data/x86/instr.* "$source_dir"/data/x86/quorvane.inc "$source_dir"/data/x86/accepted.txt "$work"
cp "$work/quorvane.inc" "$work/shipped.inc"
echo 'femms 0f0e.;6' >>"$work/instr.set"
(cd "$work" && "$build/opforge" >/dev/null 2>&1 && cp quorvane.inc edited.inc)

echo "workbench on data/x86, median of $runs runs:"
"$build/bench/opforge_measure" "$work" "$runs" \
  -- "opforge-map" "$build/opforge-map" -i shipped.inc \
  -- "opforge-map --html" "$build/opforge-map" -i shipped.inc --html map.html \
  -- "opforge-diff, no change" "$build/opforge-diff" shipped.inc shipped.inc \
  -- "opforge-diff, femms added" /bin/sh -c "'$build/opforge-diff' shipped.inc edited.inc >/dev/null; [ \$? = 1 ]"
echo
echo "opforge-check with objdump, ndisasm, Zydis and Capstone against the suite's differential test, median of 3 runs:"
"$build/bench/opforge_measure" "$work" 3 \
  -- "opforge-check" "$build/opforge-check" -i shipped.inc --accept accepted.txt \
  -- "DifferentialCheck.*" "$tests_build/tests/opforge_x86_tests" --gtest_filter='DifferentialCheck.*'

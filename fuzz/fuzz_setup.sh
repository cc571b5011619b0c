# Sourced by run_fuzzers.sh and campaign.sh: the fuzz targets, their build with
# clang, the seed corpora and the sanitizers' settings.
# Sets root (the source tree) and targets; defines build_targets and make_seeds.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
targets=(pipeline run key_file order_file instr_set disasm asm include accept_file opcode_map)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# build_targets BUILD_DIR: configures BUILD_DIR for the fuzz targets and builds them.
build_targets() {
  CXX="${CXX:-clang++}" cmake -S "$root" -B "$1" -DOPFORGE_FUZZ=ON -DOPFORGE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$1" -j "${OPFORGE_FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzzer}"
}

# make_seeds DIR: the seed corpus of each target in DIR/<target>, made from the test
# fixtures and data/x86, with every earlier finding of fuzz/regressions/<target>.
make_seeds() {
  "$root/fuzz/make_corpus.sh" "$1"
  local target
  for target in "${targets[@]}"; do
    if [ -d "$root/fuzz/regressions/$target" ]; then
      cp "$root/fuzz/regressions/$target"/* "$1/$target/"
    fi
  done
}

# The options every run of a target takes: the dictionary, a bound on time, memory
# and length of one input. The bound on time is wide, so that a slow machine does
# not turn a slow input into a finding.
fuzz_options=(-dict="$root/fuzz/opforge.dict" -timeout=30 -rss_limit_mb=2048 -max_len=16384)

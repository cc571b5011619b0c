#!/usr/bin/env bash
# The fuzz targets as the gate runs them, with the same verdict on every machine for
# one commit: each target first replays every earlier finding (fuzz/regressions/
# <target>), then fuzzes from its seed corpus for a fixed number of inputs with a
# fixed seed. Fails on any finding (crash, sanitizer report, leak, hang, wrong
# message); prints each target's figures. Logs and findings are kept under
# BUILD_DIR/fuzz-run/. Longer random exploration is fuzz/campaign.sh.
# Usage: fuzz/run_fuzzers.sh [BUILD_DIR [SEED]]
set -euo pipefail
source "$(dirname "$0")/fuzz_setup.sh"
build="$(realpath -m "${1:-$root/build-fuzz}")"
seed="${2:-1}"

# The inputs each target is given: 20 to 50 s of a target on one core of a busy
# machine, 7 minutes for all of them.
declare -A runs=(
  [pipeline]=60000 [run]=20000 [key_file]=500000 [order_file]=500000 [instr_set]=200000
  [disasm]=25000 [asm]=40000 [include]=4000 [accept_file]=500000 [opcode_map]=3000
)

# The same run on any machine: without address randomization (some coverage follows
# the addresses of objects), where the system allows it to be turned off.
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed=(setarch "$(uname -m)" -R)
else
  echo "fuzz/run_fuzzers.sh: address randomization cannot be turned off here: the runs may differ from other machines'"
fi

build_targets "$build"
work="$build/fuzz-run"
rm -rf "$work" && mkdir -p "$work"
make_seeds "$work/seeds"

status=0
for target in "${targets[@]}"; do
  program="$build/fuzz/${target}_fuzzer"
  findings="$work/findings-$target"
  corpus="$work/corpus-$target"
  mkdir -p "$findings" "$corpus"
  log="$work/$target.log"
  result="no finding"
  regressions=("$root/fuzz/regressions/$target"/*)
  [ -e "${regressions[0]}" ] || regressions=()
  # Files as arguments: libFuzzer runs each one once.
  if [ ${#regressions[@]} -gt 0 ] &&
     ! "$program" "${fuzz_options[@]}" -artifact_prefix="$findings/" "${regressions[@]}" >"$work/$target-replay.log" 2>&1; then
    result="FINDING in the replay of fuzz/regressions/$target"
    log="$work/$target-replay.log"
  else
    cp "$work/seeds/$target"/* "$corpus"/
    start=$SECONDS
    # -reload=0: the corpus is not read again on a timer.
    if ! "${fixed[@]}" "$program" "$corpus" "${fuzz_options[@]}" -seed="$seed" -runs="${runs[$target]}" -reload=0 \
         -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1; then
      result="FINDING"
    fi
  fi
  if [ "$result" = "no finding" ]; then
    echo "fuzz ${target}_fuzzer: ${#regressions[@]} earlier findings replayed, ${runs[$target]} inputs of seed $seed" \
      "in $((SECONDS - start)) s, corpus $(ls "$corpus" | wc -l) inputs: no finding"
  else
    status=1
    echo "fuzz ${target}_fuzzer: $result"
    grep -h -E -A40 'opforge fuzz finding|ERROR: |runtime error|SUMMARY' "$log" | head -80 || tail -40 "$log"
    ls -l "$findings"
  fi
done
exit "$status"

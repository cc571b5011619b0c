#!/usr/bin/env bash
# Runs opforge-disasm and opforge-asm of a build on format-aware mutants of the
# shipped quorvane.inc: the disassembler on code that reaches every position, the
# assembler on the fuzzers' seed lines. A finding is a crash or a kill, a hang (10 s),
# a sanitizer report, a refusal of the include file that is not one line naming it,
# or, for an accepted file, a listed instruction over 15 bytes or bytes listed that
# are not the input's. Prints the figures; the status is 1 on any finding, whose
# mutants are kept in WORK/findings.
# Usage: fuzz/include_mutants.sh BUILD_DIR [COUNT [SEED [WORK]]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "$1")"
count="${2:-10000}"
seed="${3:-1}"
work="$(realpath -m "${4:-$build/include-mutants}")"
rm -rf "$work" && mkdir -p "$work/mutants" "$work/findings"
"${CXX:-g++}" -std=c++20 -O2 -I"$root/fuzz" "$root/fuzz/include_mutants.cc" "$root/fuzz/include_mutator.cc" \
  -o "$work/include_mutants"
"$work/include_mutants" "$root/data/x86/quorvane.inc" "$work/mutants" "$count" "$seed"
mv "$work/mutants/code.bin" "$work/code.bin"
cp "$root/fuzz/asm_seed_lines.txt" "$work/lines.asm"
export ASAN_OPTIONS="detect_leaks=1:symbolize=0" UBSAN_OPTIONS="halt_on_error=1"
export DISASM="$build/opforge-disasm" ASM="$build/opforge-asm" WORK="$work"

# One mutant: prints "accepted", "refused" or "FINDING <why>".
check() {
  local inc="$1" name out err status
  name="$(basename "$inc")"
  out="$WORK/$name.out" err="$WORK/$name.err"
  finding() {
    echo "FINDING $name: $*"
    cp "$inc" "$WORK/findings/"
    rm -f "$out" "$err"
  }
  verdict() {  # program's name, status: the checks common to both programs
    if [ "$2" -gt 1 ]; then finding "$1 ended with status $2"; return 1; fi
    if grep -q -E 'runtime error|Sanitizer|LeakSanitizer' "$err"; then finding "$1: sanitizer report"; return 1; fi
    if [ "$2" -eq 1 ] && head -1 "$err" | grep -q "^$1: $inc"; then
      if [ "$(wc -l <"$err")" -ne 1 ] || ! grep -q -E "^$1: $inc(:[0-9]+)?: " "$err"; then
        finding "$1: the refusal is not one line naming the file"
        return 1
      fi
      return 2
    fi
    return 0
  }
  status=0
  timeout -s KILL 10 "$DISASM" -i "$inc" "$WORK/code.bin" >"$out" 2>"$err" || status=$?
  [ "$status" -eq 137 ] && { finding "opforge-disasm hangs"; return; }
  local v=0
  verdict opforge-disasm "$status" || v=$?
  [ "$v" -eq 1 ] && return
  if [ "$v" -eq 0 ]; then
    [ "$status" -ne 0 ] && { finding "opforge-disasm failed: $(head -1 "$err")"; return; }
    # Each row: address, the bytes in hex, the text; together the bytes are the input's.
    local listed
    listed="$(awk '{ n = length($2) / 2; if (n < 1 || n > 15) bad = 1; total += n } END { print bad ? -1 : total }' "$out")"
    if [ "$listed" != "$(stat -c %s "$WORK/code.bin")" ]; then finding "opforge-disasm listed $listed bytes"; return; fi
  fi
  status=0
  timeout -s KILL 10 "$ASM" -i "$inc" "$WORK/lines.asm" >"$out" 2>"$err" || status=$?
  [ "$status" -eq 137 ] && { finding "opforge-asm hangs"; return; }
  local w=0
  verdict opforge-asm "$status" || w=$?
  [ "$w" -eq 1 ] && return
  if [ "$w" -eq 0 ]; then
    if grep -v -q -E "^lines\.asm:[0-9]+: |^$WORK/lines\.asm:[0-9]+: " "$err"; then
      finding "opforge-asm: a message that is not a line's refusal: $(grep -v -E 'lines\.asm:[0-9]+: ' "$err" | head -1)"
      return
    fi
    if awk '{ if (length($2) > 30) bad = 1 } END { exit !bad }' "$out"; then finding "opforge-asm: over 15 bytes"; return; fi
  fi
  if [ "$v" -eq 2 ] && [ "$w" -eq 2 ]; then echo refused
  elif [ "$v" -eq 0 ] && [ "$w" -eq 0 ]; then echo accepted
  else finding "one program refused the file and the other took it"; return; fi
  rm -f "$out" "$err"
}
export -f check

started=$SECONDS
find "$work/mutants" -name '*.inc' | sort | xargs -P "${JOBS:-8}" -n 1 bash -c 'check "$0"' >"$work/results"
accepted=$(grep -c '^accepted' "$work/results" || true)
refused=$(grep -c '^refused' "$work/results" || true)
findings=$(grep -c '^FINDING' "$work/results" || true)
echo "include mutants of $build: $count mutants (seed $seed), $accepted accepted, $refused refused, $findings findings, $((SECONDS - started)) s"
grep '^FINDING' "$work/results" | sort | head -40 || true
[ "$findings" -eq 0 ]

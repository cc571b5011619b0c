#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets from every directory that holds the
# three input files (the test fixtures and the shipped instruction set).
# Usage: fuzz/make_corpus.sh OUTDIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out"/{pipeline,run,key_file,order_file,instr_set,disasm,asm,include,accept_file,opcode_map}
sep='%%%'
n=0
while IFS= read -r key; do
  dir="$(dirname "$key")"
  [ -f "$dir/instr.ord" ] && [ -f "$dir/instr.set" ] || continue
  n=$((n + 1))
  name="seed$n-$(basename "$dir")"
  { cat "$dir/instr.key"; echo "$sep"; cat "$dir/instr.ord"; echo "$sep"; cat "$dir/instr.set"; } >"$out/pipeline/$name"
  cp "$out/pipeline/$name" "$out/run/$name"
  cp "$out/pipeline/$name" "$out/disasm/$name"
  cp "$dir/instr.key" "$out/key_file/$name"
  { cat "$dir/instr.key"; echo "$sep"; cat "$dir/instr.ord"; } >"$out/order_file/$name"
  { cat "$dir/instr.key"; echo "$sep"; cat "$dir/instr.set"; } >"$out/instr_set/$name"
  # Large files are cut into pieces of whole lines, so that the seeds stay small
  # enough for the mutator and still cover every line.
  if [ "$(wc -l <"$dir/instr.set")" -gt 60 ]; then
    split -l 40 -d "$dir/instr.set" "$out/piece-"
    for piece in "$out"/piece-*; do
      p="$(basename "$piece")"
      { cat "$dir/instr.key"; echo "$sep"; cat "$dir/instr.ord"; echo "$sep"; cat "$piece"; } >"$out/pipeline/$name-$p"
      { cat "$dir/instr.key"; echo "$sep"; cat "$piece"; } >"$out/instr_set/$name-$p"
      rm "$piece"
    done
  fi
done < <(find "$root/tests/fixtures" "$root/data" -name instr.key 2>/dev/null | sort)
# Hand-made seeds in the pipeline's form (keys, rules and set separated by %%% lines)
# that reach table limits blind mutation would not.
for seed in "$root"/fuzz/seeds/*; do
  name="$(basename "$seed")"
  cp "$seed" "$out/pipeline/$name"
  cp "$seed" "$out/run/$name"
  awk '$0 == "%%%" { exit } { print }' "$seed" >"$out/key_file/$name"
  awk '$0 == "%%%" && ++part == 2 { exit } { print }' "$seed" >"$out/order_file/$name"
  awk '$0 == "%%%" { if (++part == 2) print; next } part != 1' "$seed" >"$out/instr_set/$name"
done
# Raw code for the disassembler: every byte value, each followed by a ModR/M byte of
# every mod and a displacement, with and without 66h and 67h.
for prefix in "" 66 67 6667; do
  {
    for ((b = 0; b < 256; b++)); do
      for ((i = 0; i < ${#prefix}; i += 2)); do printf "\\x${prefix:i:2}"; done
      printf "\\x$(printf %02x "$b")\\x$(printf %02x $((b * 37 % 256)))\\x12\\x34\\x56\\x78"
    done
  } >"$out/disasm/bytes${prefix:+-$prefix}"
done
# Assembly lines, in pieces of a few lines, and one piece with edits of the include
# file (after a %%% line: a line number and the text that replaces that line).
split -l 8 -d "$root/fuzz/asm_seed_lines.txt" "$out/asm/lines-"
{ head -8 "$root/fuzz/asm_seed_lines.txt"; echo '%%%'; echo '114 mne ADD'; echo '20 	opl OP_RM+OP_ALL,OP_BOGUS	; idx=3, ofs=13h'; } >"$out/asm/edits"
# Edits of the include file, six bytes each (include_mutator.h): none, then one to
# eight of seeded random bytes.
: >"$out/include/unchanged"
for ((i = 1; i <= 8; i++)); do
  LC_ALL=C awk -v s="$i" 'BEGIN { srand(s); for (j = 0; j < 6 * s; j++) printf "%c", int(rand() * 256) }' \
    >"$out/include/edits-$i"
done
# The accept file of data/x86 in pieces of a few rows; the maps start from the same
# include edits as the include target.
split -l 6 -d "$root/data/x86/accepted.txt" "$out/accept_file/rows-"
cp "$out"/include/* "$out/opcode_map/"
echo "seed corpora from $n input directories in $out"

#!/usr/bin/env bash
# The bash completion of the programs, asked as bash asks it: the script sourced, the
# words of a command line in COMP_WORDS, the function called, COMPREPLY read.
# Usage: completion_test.sh COMPLETION_SCRIPT BUILD_DIR
set -uo pipefail
script=$(realpath "$1") build=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The programs of the build come first on PATH, and before them a stand-in opforge
# that leaves a mark if the completion ever runs it.
mkdir "$scratch/bin" "$scratch/work" "$scratch/work/sub"
printf '#!/bin/sh\ntouch "%s/opforge-ran"\n' "$scratch" >"$scratch/bin/opforge"
chmod +x "$scratch/bin/opforge"
PATH=$scratch/bin:$build:$PATH
cd "$scratch/work" || exit 2
touch tables.inc boot.asm ./-x.bin

# shellcheck source=/dev/null
source "$script" || exit 2

failed=0
# Completes the words given (the last one is the word under the cursor) and
# compares the sorted completions with the expected ones, blank-separated.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _opforge_complete "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$wanted" ]]; then
        echo "FAILED: $* -> [$got], wanted [$wanted]"
        failed=1
    fi
}

# Options, their values (choices, files, nothing for numbers and lines), the files
# a program reads, and the two ways bash gives `--opt=value`: split at `=` (its
# default word breaks) or as one word.
expect '--cpu=' opforge-asm --cp
expect '186 286 386 486 586 686 8086' opforge-asm --cpu =
expect '386' opforge-asm --cpu = 3
expect '--cpu=486' opforge-asm --cpu=4
expect '8086' opforge-asm --cpu 8
expect 'tables.inc' opforge-asm -i t
expect 'boot.asm' opforge-asm -o b
expect '' opforge-asm -e ''
expect '' opforge-asm --org ''
expect 'boot.asm' opforge-asm -v b
expect 'boot.asm' opforge-disasm b
expect 'sub' opforge-disasm -i s
expect '' opforge-disasm -x ''
expect '' opforge-disasm --org = ''
# After `--` a word that looks like an option is a file.
expect '-x.bin' opforge-disasm -- -
expect '--help' opforge-disasm --he
expect 'tables.inc' opforge-map --html = t
expect 'tables.inc' opforge-map --html t
expect 'tables.inc' opforge-diff t
expect 'tables.inc' opforge-diff tables.inc t
# opforge-map reads no file besides its options: a bare word offers its options.
COMP_WORDS=(opforge-map -) COMP_CWORD=1 COMPREPLY=()
_opforge_complete opforge-map - opforge-map
options=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
[[ $options == *"-i "* ]] || { echo "FAILED: opforge-map - offers [$options]"; failed=1; }
expect "${options% }" opforge-map ''
# opforge reads no arguments: nothing is offered, and it is not run to ask.
expect '' opforge ''
expect '' opforge --
expect '' ./opforge --h
if [[ -e $scratch/opforge-ran ]]; then
    echo "FAILED: completing for opforge ran it"
    failed=1
fi
if [[ -x $build/opforge-check ]]; then
    expect '--accept=tables.inc' opforge-check --accept=t
    expect 'tables.inc' opforge-check --accept = t
    expect '' opforge-check --random ''
fi

# Every option that a program's --help lists is offered for `-`, so an option added
# to a program is completed without a change here.
for program in opforge-disasm opforge-asm opforge-map opforge-diff opforge-check; do
    [[ -x $build/$program ]] || continue
    listed=$("$program" --help | grep -oE '^ +-[^ ].*' | sed -E 's/^ +//; s/  +.*//; s/, -/\n-/g' |
        sed -E 's/[][ =].*//' | sort -u | tr '\n' ' ')
    COMP_WORDS=("$program" -)
    COMP_CWORD=1
    COMPREPLY=()
    _opforge_complete "$program" - "$program"
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | sed 's/=$//' | sort -u | tr '\n' ' ')
    if [[ -z $listed || $listed != "$offered" ]]; then
        echo "FAILED: $program --help lists [$listed], the completion offers [$offered]"
        failed=1
    fi
done

[[ $failed == 0 ]] && echo "completion: every case passed"
exit "$failed"

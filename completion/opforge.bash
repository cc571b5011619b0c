# Bash completion for opforge and the programs beside it.
#
# The options are read from the program's own --help when a word is completed, so
# they stay those of the installed version: each line of the option list gives the
# option's spellings and its value (`-i FILE`, `--org=ADDR`, `-v, --verbose`). A value
# named FILE or INCLUDE, or one whose text says it is a file, is completed as a file
# name; a value whose text lists its choices ("8086, 186 or 286") is completed from
# them; other values (addresses, counts, hex bytes, lines) are left to the user.
# opforge itself reads no arguments, so nothing is offered for it (and it is never
# run: in the current directory it would compile whatever instruction set is there).

# Prints one line per spelling: NAME, a tab, the value's kind (none, file, the
# choices separated by blanks, or text). A name that ends in `=` is a long option
# whose value follows the sign. A last line `ARGS` says whether the program takes
# files besides its options (file or none), as its usage line shows them.
_opforge_options() {
    local help line synopsis text form name value kind args=none
    help=$("$1" --help 2>/dev/null) || return 0
    while IFS= read -r line; do
        if [[ $line == Usage:\ * ]]; then
            # What is left without the program's name and the bracketed options.
            line=${line#Usage: }
            line=${line#* }
            line=${line//\[OPTION\]...}
            while [[ $line =~ ^(.*)\[-[^]]*\](.*)$ ]]; do
                line=${BASH_REMATCH[1]}${BASH_REMATCH[2]}
            done
            [[ $line == *[A-Za-z]* ]] && args=file
            continue
        fi
        [[ $line =~ ^\ +(-[^ ].*)$ ]] || continue
        line=${BASH_REMATCH[1]}
        # The spellings end where two blanks begin the description.
        if [[ $line =~ ^(.*[^ ])\ \ +(.*)$ ]]; then
            synopsis=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]}
        else
            synopsis=$line text=
        fi
        kind=none
        value=
        if [[ $synopsis =~ [=\ ]([A-Z][A-Z0-9.,_]*)(\.\.\.)?\]?$ ]]; then
            value=${BASH_REMATCH[1]}
            if [[ $value == FILE || $value == INCLUDE || $text =~ (^|[^a-z])file ]]; then
                kind=file
            elif [[ $text =~ ([A-Za-z0-9]+(,\ [A-Za-z0-9]+)+,?\ or\ [A-Za-z0-9]+) ]]; then
                kind=${BASH_REMATCH[1]//,/}
                kind=${kind// or / }
            else
                kind=text
            fi
        fi
        # `-v, --verbose`: one line per spelling. A value in brackets may be left
        # out (`--html[=FILE]`): the option is offered alone and with its sign, and
        # a file after it alone is taken as its value.
        while IFS= read -r form; do
            name=${form%%[= ]*}
            name=${name%%\[*}
            if [[ $form == "$name[="* ]]; then
                [[ $kind == file ]] && printf '%s\tfile\n' "$name" || printf '%s\tnone\n' "$name"
            fi
            if [[ $kind != none && $form == --*=* ]]; then
                printf '%s=\t%s\n' "$name" "$kind"
            else
                printf '%s\t%s\n' "$name" "$kind"
            fi
        done <<<"${synopsis//, -/$'\n'-}"
    done <<<"$help"
    printf 'ARGS\t%s\n' "$args"
}

# Puts the completions of a value of the given kind that start with $2 in COMPREPLY,
# each with the prefix $3 (the `--opt=` part when it is in the same word).
_opforge_values() {
    local kind=$1 cur=$2 prefix=$3 word
    case $kind in
        none | text) ;;
        file)
            compopt -o filenames 2>/dev/null
            while IFS= read -r word; do
                COMPREPLY+=("$prefix$word")
            done < <(compgen -f -- "$cur")
            ;;
        *)
            for word in $kind; do
                [[ $word == "$cur"* ]] && COMPREPLY+=("$prefix$word")
            done
            ;;
    esac
}

_opforge_complete() {
    local command=$1 cur=${COMP_WORDS[COMP_CWORD]} prev= before= i
    COMPREPLY=()
    [[ ${command##*/} == opforge || ${command##*/} == opforge.exe ]] && return 0
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}

    # After `--` every word is a file.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _opforge_values file "$cur" ""
            return 0
        fi
    done

    local -A takes=()
    local names=() name kind
    while IFS=$'\t' read -r name kind; do
        [[ $name == -* ]] && names+=("$name")
        takes[$name]=$kind
    done < <(_opforge_options "$command")

    # The value of `--opt=`: one word `--opt=VAL`, or three when `=` breaks words.
    if [[ $cur == --*=* ]]; then
        kind=${takes[${cur%%=*}=]-}
        [[ -n $kind ]] && _opforge_values "$kind" "${cur#*=}" "${cur%%=*}="
        return 0
    fi
    if [[ $cur == = && $prev == --* ]]; then
        _opforge_values "${takes[$prev=]-}" "" ""
        return 0
    fi
    if [[ $prev == = && $before == --* ]]; then
        _opforge_values "${takes[$before=]-}" "$cur" ""
        return 0
    fi
    # The value of an option written apart from it: `-i FILE`, `--org ADDR`.
    kind=${takes[$prev]:-${takes[$prev=]-}}
    if [[ -n $kind && $kind != none ]]; then
        _opforge_values "$kind" "$cur" ""
        return 0
    fi

    if [[ $cur == -* || ${takes[ARGS]-} != file ]]; then
        for name in "${names[@]}"; do
            [[ $name == "$cur"* ]] && COMPREPLY+=("$name")
        done
        # `--org=` waits for its value.
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi
    # A word that is no option is the program's input: a file.
    _opforge_values file "$cur" ""
}

complete -F _opforge_complete opforge opforge-disasm opforge-asm opforge-map opforge-diff opforge-check

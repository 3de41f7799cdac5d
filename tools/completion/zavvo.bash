# Bash completion of zavvo-mksfx and zavvo-unsfx. The options come from the program's own --help,
# so they follow the program: an option written "--name WORD" or "-x WORD" there takes a value,
# completed as a folder (DIR), a file (FILE, PATH, or the operands), one of the fixed choices of
# the few options that have them, or left to the user (texts).
_zavvo_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} help value
    help=$("$1" --help 2>/dev/null) || help=
    case $prev in
        --overwrite) COMPREPLY=($(compgen -W "ask all skip" -- "$cur")); return ;;
        --message-style) COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur")); return ;;
        --level) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur")); return ;;
    esac
    if [[ $prev == -* && $prev != *=* ]]; then
        value=$(printf '%s\n' "$help" | grep -oE -- "(^|[ ,[])$prev[ =][A-Z][A-Za-z0-9_-]*" | head -n 1)
        case ${value##*[ =]} in
            '') ;;
            DIR) COMPREPLY=($(compgen -d -- "$cur")); return ;;
            *FILE* | *PATH*) COMPREPLY=($(compgen -f -- "$cur")); return ;;
            *) return ;;
        esac
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(printf '%s\n' "$help" | grep -oE -- '(^|[ ,[])--?[A-Za-z][A-Za-z-]*' |
            sed -E 's/^[ ,[]//' | sort -u)" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _zavvo_complete zavvo-mksfx zavvo-unsfx

# bash completion for rivu                                 -*- shell-script -*-
# Loaded on demand by bash-completion from its completions directory.

_rivu()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -c | --bytes | -n | --lines | --max-unchanged-stats | -s | \
            --sleep-interval)
            return  # a number: nothing to offer
            ;;
        --pid)
            _pids
            return
            ;;
    esac

    # The argument of --follow comes only after "=".
    if $split && [[ $prev == --follow ]]; then
        COMPREPLY=($(compgen -W 'descriptor name' -- "$cur"))
        return
    fi

    # After "--" every word is a file.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && { _filedir; return; }
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-c --bytes= -f --follow -F -n --lines=
            --max-unchanged-stats= --pid= -q --quiet --silent --retry
            -s --sleep-interval= -v --verbose --help --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    _filedir
}
complete -F _rivu rivu

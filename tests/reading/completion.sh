#!/bin/bash
# korvana-db's bash completion on the words bash hands it: plain, quoted
# ("Meus Arq, 'Meus Arq) and with escaped blanks (Meus\ Arquivos/), for the
# snippets' paths of show and for files. Usage: completion.sh COMPLETION_FILE
set -u
source "$1" || exit 1
work=$(mktemp -d /tmp/korvana-completion-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir "my folder" "other"
touch "my folder/a.db" "my file.db"
fail=0
# What `korvana-db list` prints for the default library.
korvana-db() {
    printf 'Meus Arquivos/Lista de compras\t3\nMeus Arquivos/Notas\t4\nC++/Strings/Split\t7\nC\\/C++/x\t8\n'
}
compopt() { :; }  # only inside a real completion

# expect WORDS... -- CANDIDATES...: the last word is the one completed.
expect() {
    local words=() want=() seen=0 w
    for w in "$@"; do
        if [[ $w == -- ]]; then seen=1; elif ((seen)); then want+=("$w"); else words+=("$w"); fi
    done
    COMP_WORDS=(korvana-db "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _korvana_db
    local got want_s got_s
    got_s=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    want_s=$(printf '%s\n' "${want[@]}" | sort)
    if [[ $got_s != "$want_s" ]]; then
        echo "FAIL: ${words[*]}"
        echo "  expected: $(printf '[%s] ' "${want[@]}")"
        echo "  got:      $(printf '[%s] ' "${COMPREPLY[@]}")"
        fail=1
    fi
}

expect show 'Meus' -- 'Meus Arquivos/Lista de compras' 'Meus Arquivos/Notas'
expect show '"Meus Arq' -- 'Meus Arquivos/Lista de compras' 'Meus Arquivos/Notas'
expect show "'Meus Arq" -- 'Meus Arquivos/Lista de compras' 'Meus Arquivos/Notas'
expect show 'Meus\ Arquivos/' -- 'Meus Arquivos/Lista de compras' 'Meus Arquivos/Notas'
expect show 'Meus\ Arquivos/N' -- 'Meus Arquivos/Notas'
expect show '"Meus Arquivos/Lista de' -- 'Meus Arquivos/Lista de compras'
expect show 'Meus" "Arq' -- 'Meus Arquivos/Lista de compras' 'Meus Arquivos/Notas'
expect show --notes '"C++/' -- 'C++/Strings/Split'
expect show 'C\\/' -- 'C\/C++/x'
expect show '"C\\/' -- 'C\/C++/x'
expect show '"Nada' --
expect find termo 'my\ f' -- 'my folder' 'my file.db'
expect find termo '"my folder/' -- 'my folder/a.db'
expect check "'my fi" -- 'my file.db'
expect export-markdown banco.db '"my' -- 'my folder'

((fail == 0)) && echo "completion: all checks passed"
exit "$fail"

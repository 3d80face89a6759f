#!/usr/bin/env bash
# The bash completions made from the programs' --help, driven as bash drives them.
set -uo pipefail
build=$1
source "$(dirname "$0")/check.sh"
source "$build/packaging/completions/tolvarin-cli"
source "$build/packaging/completions/tolvarin"

# The sorted completions of the last word of a command line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "_${1//-/_}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}
check() {
    local expected=$1
    shift
    local got
    got=$(complete_words "$@")
    [[ $got == "$expected" ]] || fail "'$*': '$got', expected '$expected'"
}

cd "$scratch"
mkdir -p sub game/PQuest
touch -- a.pkg b.PKG c.txt pic.png item.gi -odd.txt game/PQuest/q1.pkg game/PQuest/Q2.PKG game/PQuest/notes.txt

check "--help --version connect disconnect gi install list pkg quest text" tolvarin-cli ""
check "quest" tolvarin-cli q
check "--help cat create extract list" tolvarin-cli pkg ""
check "--help pack show unpack verify" tolvarin-cli quest ""
check "-- --game --help" tolvarin-cli quest show a.pkg --
check "-- --help --utf16" tolvarin-cli text cat -
check "-- --help" tolvarin-cli pkg list --
check "a.pkg b.PKG game sub" tolvarin-cli pkg list ""
check "" tolvarin-cli pkg list a.pkg ""
check "" tolvarin-cli pkg cat a.pkg ""
check "game sub" tolvarin-cli pkg extract a.pkg ""
check "game pic.png sub" tolvarin-cli gi from-png ""
check "game item.gi sub" tolvarin-cli gi from-png pic.png ""
check "game sub" tolvarin-cli connect ""
check "Q2.PKG q1.pkg" tolvarin-cli connect game ""
check "Q2.PKG q1.pkg" tolvarin-cli disconnect game q1.pkg ""
check "game sub" tolvarin-cli install ""
check "-odd.txt a.pkg b.PKG c.txt game item.gi pic.png sub" tolvarin-cli install game ""
check "-- --help --update" tolvarin-cli install game --
check "game sub" tolvarin-cli quest show a.pkg --game ""
check "a.pkg b.PKG game sub" tolvarin-cli quest verify a.pkg ""
check "" tolvarin-cli quest show a.pkg ""
check "a.pkg b.PKG game sub" tolvarin-cli quest show --game game ""
check "-odd.txt a.pkg b.PKG c.txt game item.gi pic.png sub" tolvarin-cli text cat --utf16 ""
check "-odd.txt" tolvarin-cli text cat -- -o
check "" tolvarin-cli frobnicate ""
check "--game --help --version" tolvarin --
check "game sub" tolvarin --game ""
check "" tolvarin ""

finish

#!/usr/bin/env bash
# What one build of tolvarin-cli writes, the other reads byte for byte: a package, a quest and the
# connection list, written by the Linux build and read by the Windows build under Wine, and the
# other way round.
# Usage: cross_build_test.sh LINUX_BIN WINDOWS_CLI EMULATOR...
#   LINUX_BIN    the Linux build's bin folder (tolvarin-cli, tolvarin-demo)
#   WINDOWS_CLI  the Windows build's tolvarin-cli.exe, run through EMULATOR (scripts/wine-run.sh PREFIX)
set -uo pipefail
linux_bin=$1
windows_cli=$2
shift 2
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TOLVARIN_CODEPAGE=CP1251 XDG_RUNTIME_DIR=$work

. "$(dirname "$0")/../support/checks.sh"

# cli SIDE ARGS...: runs the side's tool; paths are given as they are, Wine takes them on drive Z:.
cli() {
    local side=$1
    shift
    if [ "$side" = linux ]; then
        "$linux_bin/tolvarin-cli" "$@"
    else
        on_windows "$windows_cli" "$@"
    fi
}
other() { [ "$1" = linux ] && echo windows || echo linux; }
same_output() {  # same_output A B ARGS...: both sides print the same bytes and succeed
    local a=$1 b=$2
    shift 2
    local out_a out_b
    out_a=$(cli "$a" "$@"; echo "status $?") && out_b=$(cli "$b" "$@"; echo "status $?") &&
        [ "$out_a" = "$out_b" ] && [ "${out_a##*status }" = 0 ] ||
        { diff <(echo "$out_a") <(echo "$out_b") | head -20; return 1; }
}

# A demo game folder: the game's pictures, quests with own and game pictures, a connection list.
"$linux_bin/tolvarin-demo" "$work/demo" >/dev/null || { echo "tolvarin-demo failed"; exit 1; }
# A tree of files with names in the 8-bit code page, taken from the game's own package.
mkdir -p "$work/tree/Сириус"
cli linux pkg extract "$work/demo/DATA/common.pkg" "$work/tree" >/dev/null
printf 'пусто' >"$work/tree/Сириус/Пусто.txt"
: >"$work/tree/empty.bin"

for writer in linux windows; do
    reader=$(other $writer)
    w=$work/$writer
    mkdir -p "$w"

    # A package made by one is listed and extracted by the other as it was made.
    check "$writer pkg create" cli $writer pkg create "$w/made.pkg" "$work/tree"
    check "$reader lists the package of $writer as $writer does" same_output $writer $reader pkg list "$w/made.pkg"
    check "$reader extracts the package of $writer" cli $reader pkg extract "$w/made.pkg" "$w/extracted"
    check "the extracted tree is the tree" diff -r "$work/tree" "$w/extracted"

    # A quest unpacked and packed again by one is shown and unpacked by the other alike.
    cp -r "$work/demo" "$w/game"
    check "$writer quest unpack" cli $writer quest unpack "$w/game/PQuest/Orion.pkg" "$w/quest"
    check "$writer quest pack" cli $writer quest pack "$w/quest" "$w/game/PQuest/Orion.pkg"
    check "$reader shows the quest of $writer as $writer does" \
        same_output $writer $reader quest show "$w/game/PQuest/Orion.pkg"
    check "$reader unpacks the quest of $writer" cli $reader quest unpack "$w/game/PQuest/Orion.pkg" "$w/quest2"
    check "the quest unpacked again is the quest" diff -r "$w/quest" "$w/quest2"

    # The connection list written by one is read by the other, and written back the same.
    check "$writer connects" cli $writer connect "$w/game" Veil.pkg
    check "$reader lists the game of $writer as $writer does" same_output $writer $reader list "$w/game"
    check "$reader reads the connection list of $writer" same_output $writer $reader text cat "$w/game/Tolvarin.txt"
    check "$reader reads the connection history of $writer" same_output $writer $reader text cat "$w/game/Tolvarin.hst"
    check "$reader disconnects" cli $reader disconnect "$w/game" Orion.pkg
    check "$writer lists what $reader wrote" same_output $reader $writer list "$w/game"
done

# The same work gives the same bytes on both systems.
check "both make the same package" cmp "$work/linux/made.pkg" "$work/windows/made.pkg"
for f in Tolvarin.txt Tolvarin.hst; do
    check "both leave the same $f" cmp "$work/linux/game/$f" "$work/windows/game/$f"
done

checks_done

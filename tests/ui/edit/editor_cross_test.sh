#!/usr/bin/env bash
# What the quest editor of one build saves, the other build reads as it was saved: the Linux and
# the Windows editor (editor_side, run under Wine for Windows) make the same edit of a demo quest
# and save it with Ok; tolvarin-cli of Linux unpacks and shows both packages alike, and each
# editor opens the other's package with the same fields and pictures as its own.
# Usage: editor_cross_test.sh LINUX_BIN LINUX_SIDE WINDOWS_SIDE EMULATOR...
#   LINUX_BIN     the Linux build's bin folder (tolvarin-cli, tolvarin-demo)
#   LINUX_SIDE    the Linux build's editor_side;  WINDOWS_SIDE  the Windows build's editor_side.exe,
#                 run through EMULATOR (scripts/wine-run.sh PREFIX --path QT_BIN ...)
set -uo pipefail
linux_bin=$1 linux_side=$2 windows_side=$3
shift 3
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TOLVARIN_CODEPAGE=CP1251 XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen

. "$(dirname "$0")/../../support/checks.sh"
side() {  # side SYSTEM ARGS...: that build's editor; paths are given to Windows on drive Z:
    local system=$1
    shift
    if [ "$system" = linux ]; then
        "$linux_side" "$@"
    else
        on_windows "$windows_side" "$@"
    fi
}
cli() { "$linux_bin/tolvarin-cli" "$@"; }

"$linux_bin/tolvarin-demo" "$work/demo" >/dev/null || { echo "tolvarin-demo failed"; exit 1; }
for system in linux windows; do
    cp -r "$work/demo" "$work/$system"
    check "the $system editor saves the edit" side $system edit "$work/$system" Orion.pkg
    check "tolvarin-cli reads what the $system editor saved" cli quest unpack "$work/$system/PQuest/Orion.pkg" "$work/$system-quest"
    cli quest show "$work/$system/PQuest/Orion.pkg" >"$work/$system-show.txt" 2>&1
done
check "the edit reached the package" grep -q "вторая редакция" "$work/linux-show.txt"
check "both editors saved the same quest (tolvarin-cli quest show)" diff "$work/linux-show.txt" "$work/windows-show.txt"
check "both editors saved the same quest (tolvarin-cli quest unpack)" diff -r "$work/linux-quest" "$work/windows-quest"

# Each editor opens both packages: what it shows is the same for either, and the same on both systems.
for reader in linux windows; do
    for writer in linux windows; do
        check "the $reader editor opens what the $writer editor saved" \
            side $reader show "$work/$writer" Orion.pkg "$work/$reader-reads-$writer.txt"
    done
done
check "the edit shows in the editor" grep -q "Станция ждёт" "$work/linux-reads-linux.txt"
for f in linux-reads-windows windows-reads-linux windows-reads-windows; do
    check "$f shows what linux-reads-linux shows" diff "$work/linux-reads-linux.txt" "$work/$f.txt"
done

checks_done

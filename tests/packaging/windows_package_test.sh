#!/usr/bin/env bash
# The Windows package unpacked next to zarvane.exe in a demo game folder starts there under Wine,
# with nothing but what the zip holds: tolvarin.exe --version, and the window (Qt's windows platform
# under Xvfb), which holds the game's run lock while it is open, so that tolvarin-cli.exe beside it
# refuses to connect.
# Usage: windows_package_test.sh BUILD QT VERSION LINUX_BIN WINE_RUN PREFIX [--path DIR]...
#   BUILD      the Windows build;  QT  the folder scripts/windows-qt.sh printed
#   LINUX_BIN  the Linux build's bin folder (tolvarin-demo)
#   WINE_RUN PREFIX  scripts/wine-run.sh and its Wine prefix; the build's own DLL folders given
#              after them are left out, so that the package must bring its own
set -uo pipefail
build=$1 qt=$2 version=$3 linux_bin=$4 wine_run=$5 prefix=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
run() { bash "$wine_run" "$prefix" "$@"; }

zip=$(bash "$(dirname "$0")/../../scripts/windows-package.sh" "$build" "$qt" "$version" "$work/tolvarin.zip") ||
    fail "windows-package.sh"
"$linux_bin/tolvarin-demo" "$work/game" >/dev/null || fail "tolvarin-demo"
(cd "$work/game" && cmake -E tar xf "$zip") || fail "unpacking the zip"
for f in tolvarin.exe tolvarin-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
         styles/qwindowsvistastyle.dll translations/qtbase_ru.qm libstdc++-6.dll libgcc_s_seh-1.dll \
         libwinpthread-1.dll qt.conf README.txt; do
    [ -f "$work/game/$f" ] || fail "the zip lacks $f"
done

cd "$work/game"
out=$(run tolvarin.exe --version 2>&1) || fail "tolvarin.exe --version: $out"
[ "$(printf '%s' "$out" | tr -d '\r')" = "tolvarin $version" ] || fail "tolvarin.exe --version printed: $out"
out=$(run tolvarin-cli.exe --version 2>&1 | tr -d '\r')
[ "$out" = "tolvarin-cli $version" ] || fail "tolvarin-cli.exe --version printed: $out"

# The window, started in the game folder as a player starts it, with the windows platform the zip
# brings, on an X server of its own; without Xvfb, offscreen (its plugin from the Qt build).
display=${TOLVARIN_WINE_DISPLAY:-}
if [ -z "$display" ] && command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] && display=":$(head -1 "$work/display")"
fi
if [ -n "$display" ]; then
    export TOLVARIN_WINE_DISPLAY=$display
else
    cp "$qt/plugins/platforms/qoffscreen.dll" platforms/
    export QT_QPA_PLATFORM=offscreen
fi
# The window; it has taken the run lock once the tool is refused.
run tolvarin.exe >"$work/window.log" 2>&1 &
window=$!
refused=""
for _ in $(seq 60); do
    sleep 1
    kill -0 "$window" 2>/dev/null || break
    out=$(run tolvarin-cli.exe connect . Veil.pkg --wait 0 2>&1)
    if [ $? -ne 0 ] && printf '%s' "$out" | grep -q "Tolvarin"; then
        refused=$out
        break
    fi
    # Connected before the window held the lock: take it back and ask again.
    run tolvarin-cli.exe disconnect . Veil.pkg >/dev/null 2>&1
done
alive=no
kill -0 "$window" 2>/dev/null && alive=yes
run taskkill.exe /IM tolvarin.exe /F >/dev/null 2>&1
wait "$window" 2>/dev/null
[ "$alive" = yes ] || { cat "$work/window.log"; fail "the window program ended at start"; }
[ -n "$refused" ] || { cat "$work/window.log"; fail "the window program never held the run lock"; }
echo "passed: the unpacked package runs in the game folder ($refused)"

#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, quietly:
#   wine-run.sh PREFIX [--path FOLDER]... PROGRAM [ARGS...]
# PREFIX is the Wine prefix, made on first use. Each --path folder is searched for DLLs (the Qt
# build's and the shared C++ run-time's). The build's test command (ctest) runs every test program
# through this script.
#
# What Qt needs under Wine: Wine gives a Windows program no variable whose name begins with QT_,
# but gives WINEQT_... as QT_..., so each QT_ variable is handed on that way (a QT_QPA_FONTDIR as
# a path on drive Z:). The offscreen platform finds no fonts of its own: QT_QPA_FONTDIR names the
# host's DejaVu unless set. Qt's messages go to the standard error stream, not to the debugger's
# channel (QT_FORCE_STDERR_LOGGING). The program sees no X display unless TOLVARIN_WINE_DISPLAY
# names one (the windows platform under Xvfb: scripts/wine-ctest.sh starts one).
set -e
prefix=$1
shift
mkdir -p "$prefix"
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine to offer, no menu entries or file associations to make.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A host path as Wine's drive Z: shows it.
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

search=()
while [ "${1:-}" = --path ]; do
    search+=("$(windows_path "$2")")
    shift 2
done
if [ ${#search[@]} -gt 0 ]; then
    joined=$(IFS=';'; echo "${search[*]}")
    export WINEPATH="$joined${WINEPATH:+;$WINEPATH}"
fi

fonts=/usr/share/fonts/truetype/dejavu
[ -n "${QT_QPA_FONTDIR:-}" ] || [ ! -d "$fonts" ] || export QT_QPA_FONTDIR=$fonts
export QT_FORCE_STDERR_LOGGING=${QT_FORCE_STDERR_LOGGING:-1}
while IFS='=' read -r name _; do
    case "$name" in
    QT_QPA_FONTDIR) export "WINE$name=$(windows_path "${!name}")" ;;
    QT_*) export "WINE$name=${!name}" ;;
    esac
done < <(env | grep '^QT_')

# Wine's Recycle Bin is the host's trash in $XDG_DATA_HOME, which must be there.
[ -z "${XDG_DATA_HOME:-}" ] || mkdir -p "$XDG_DATA_HOME"

unset DISPLAY WAYLAND_DISPLAY
[ -z "${TOLVARIN_WINE_DISPLAY:-}" ] || export DISPLAY=$TOLVARIN_WINE_DISPLAY
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"

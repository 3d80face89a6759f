#!/usr/bin/env bash
# The folder a Windows player unpacks next to zarvane.exe, as a zip:
#   windows-package.sh BUILD QT VERSION OUT.zip
# BUILD is the Windows build (bin/tolvarin.exe, bin/tolvarin-cli.exe), QT the folder
# scripts/windows-qt.sh printed. The zip holds the two programs; the Qt DLLs they and the plugins
# need (found by reading their imports), the windows platform and the Windows style plugins; Qt's
# Russian translations; the mingw run-time DLLs; qt.conf, which points Qt at these folders; and a
# short README.txt in Russian. Nothing else needs installing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
qt=$2
version=$3
out=$4
objdump=x86_64-w64-mingw32-objdump

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/bin/tolvarin.exe" "$build/bin/tolvarin-cli.exe" "$stage/"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$qt/translations/qtbase_ru.qm" "$stage/translations/"

# Every DLL the programs and plugins import, and those these import in turn, that the Qt build or
# the mingw run-time provides; the system's own DLLs are Windows' part.
imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$stage/tolvarin.exe" "$stage/tolvarin-cli.exe" "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll")
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    for dll in $(imports "$file"); do
        [ -e "$stage/$dll" ] && continue
        for from in "$qt/bin" "$qt/runtime"; do
            if [ -f "$from/$dll" ]; then
                cp "$from/$dll" "$stage/"
                pending+=("$stage/$dll")
                break
            fi
        done
    done
done

# The build's debugging information stays behind (it is most of the programs' and the C++ run-time's
# size).
find "$stage" -name '*.exe' -o -name '*.dll' | while read -r binary; do
    x86_64-w64-mingw32-strip --strip-debug "$binary"
done

# Qt looks for its plugins and translations where qt.conf says, beside the program.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
# Notepad reads the README as UTF-8 with the byte-order mark, lines ended by CR LF.
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/; s/\$/\r/" "$root/packaging/windows/README.txt"; } >"$stage/README.txt"

mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -f "$out"
(cd "$stage" && cmake -E tar cf "$out" --format=zip -- *)
echo "$out"

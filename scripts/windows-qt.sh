#!/usr/bin/env bash
# Qt for 64-bit Windows, cross-built once with mingw-w64 from Debian's own qt6-base source of the
# host's Qt version, so that the host's moc, rcc and uic serve the Windows build.
#
# Installed into a cache folder outside the clone, shared by every clone and run on the machine:
#   ${TOLVARIN_CACHE:-$HOME/.cache/tolvarin}/qt6-windows-<Qt version>-<12 hex of this script's sha256>
# A file "tolvarin-qt.stamp" written there last says the folder is whole; a folder without it (a
# build that was cut off) is built again. The folder's path is the one line printed on stdout;
# everything else goes to stderr.
#
# Usage: scripts/windows-qt.sh. Works as root without sudo, and through sudo otherwise.
# JOBS (default: the number of cores) compile units run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
say() { echo "windows-qt: $*" >&2; }

packages=(dpkg-dev cmake ninja-build perl python3 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          qt6-base-dev qt6-base-dev-tools qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The host's Qt: its Debian version names the source package, its upstream version the cache.
debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${debian_version%%+*}
qt_version=${qt_version%%-*}
qt_version=${qt_version#*:}
key=$(sha256sum "$0" | cut -c1-12)
cache=${TOLVARIN_CACHE:-$HOME/.cache/tolvarin}
prefix="$cache/qt6-windows-$qt_version-$key"
stamp="$prefix/tolvarin-qt.stamp"
if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build at a time: a second run waits for the first and then takes its result.
exec 9>"$cache/qt6-windows-$qt_version-$key.lock"
if ! flock -n 9; then
    say "another run builds Qt in $prefix; waiting for it"
    flock 9
fi
if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache/qt6-windows-$qt_version-$key.work"
say "Qt $qt_version for Windows is not cached: building it from Debian's qt6-base $debian_version source"
say "into $prefix"
say "the first build takes about 35-60 minutes on 2 cores (about 64 CPU-minutes, 1.2 GB of disk while"
say "building, 80 MB installed); later runs on this machine take the cached one"
rm -rf "$work" "$prefix"
mkdir -p "$work/src"

# The source package comes from the same archives as the binary ones: deb-src entries are added
# beside the deb entries when the system has none.
if ! grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    say "adding deb-src entries for the source packages"
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/tolvarin-src.list >/dev/null
    fi
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        case "$f" in */tolvarin-src-*) continue ;; esac
        sed 's/^Types:.*/Types: deb-src/' "$f" | $sudo tee "/etc/apt/sources.list.d/tolvarin-src-$(basename "$f")" >/dev/null
    done
    $sudo apt-get update -qq
fi
say "fetching qt6-base=$debian_version"
(cd "$work/src" && apt-get source -qq "qt6-base=$debian_version") >"$work/source.log" 2>&1 ||
    { cat "$work/source.log" >&2; say "apt-get source gave no qt6-base $debian_version"; exit 1; }
source=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -1)

# The compilers for Qt's build: DLLs and tools with the shared C++ run-time (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll), which every program linking Qt then shares.
cat >"$work/toolchain.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# Only what the program needs: Core, Gui, Widgets, Test, and Network for the local sockets, with
# the bundled libraries so that nothing else is needed from the host. Every option here was built
# through to the end: Debian's source lacks wintab (no tablet events), and without DirectWrite off
# the windows platform plugin does not build when Direct2D is off.
configure=(-xplatform win32-g++ -qt-host-path /usr -prefix "$prefix" -release -shared
           -nomake examples -nomake tests
           -no-pkg-config -no-icu -no-glib -no-dbus -no-opengl -no-direct2d -no-feature-directwrite
           -no-feature-vulkan -no-feature-tabletevent -no-zstd
           -no-openssl -no-feature-ssl -no-feature-dtls -no-feature-ocsp -no-feature-sctp
           -no-feature-sql -no-feature-printsupport -no-feature-xml -no-feature-concurrent
           -no-libjpeg -qt-libpng -qt-zlib -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion
           -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake"
           -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$multiarch/cmake)
mkdir -p "$work/build"
say "configuring (log: $work/configure.log)"
(cd "$work/build" && "$source/configure" "${configure[@]}") >"$work/configure.log" 2>&1 ||
    { tail -40 "$work/configure.log" >&2; say "configure failed"; exit 1; }
say "building with $jobs jobs (log: $work/build.log)"
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'FAILED:' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2; say "build failed"; exit 1; }
say "installing"
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
    { tail -40 "$work/install.log" >&2; say "install failed"; exit 1; }

# Qt's own Russian translations (architecture-independent) and the mingw run-time DLLs the Qt
# DLLs use, so that a package takes everything from this one folder.
mkdir -p "$prefix/translations" "$prefix/runtime"
cp /usr/share/qt6/translations/qtbase_ru.qm "$prefix/translations/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
    [ -f "$found" ] || { say "no $dll in the mingw toolchain"; exit 1; }
    cp "$found" "$prefix/runtime/"
done
printf 'qt6-base %s\nscript %s\n' "$debian_version" "$key" >"$stamp.new"
mv "$stamp.new" "$stamp"
rm -rf "$work"
say "Qt for Windows ready in $prefix"
echo "$prefix"

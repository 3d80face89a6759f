#!/usr/bin/env bash
# What the Windows cross build needs, installed or built once:
#  - Debian's mingw-w64 compiler, zlib built for it, Wine, and GoogleTest's source;
#  - libjpeg-turbo and libpng cross-built from Debian's own source packages, and GoogleTest, into
#    DEPS (default build-windows/deps), which later runs reuse while DEPS/done.txt is there.
# Usage: scripts/windows-deps.sh [DEPS]. Works as root without sudo, and through sudo otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "${1:-$root/build-windows/deps}" && cd "${1:-$root/build-windows/deps}" && pwd)
jobs=${JOBS:-$(nproc)}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(cmake make pkg-config dpkg-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          libz-mingw-w64-dev wine64 googletest)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -f "$deps/done.txt" ] && exit 0

# The source packages come from the same archives as the binary ones: deb-src entries are added
# beside the deb entries when the system has none.
if ! grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding deb-src entries for the source packages"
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

src="$deps/src"
rm -rf "$src" "$deps/build"
mkdir -p "$src"
# Each package's newest source that the archives still serve (a mirror may lack the newest one).
fetch() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -Vru); do
        rm -rf "${src:?}"/*
        if (cd "$src" && apt-get source -qq "$package=$version" >"$deps/source-$package.log" 2>&1); then
            mkdir -p "$src/../got" && mv "$src"/* "$src/../got/"
            return 0
        fi
    done
    cat "$deps/source-$package.log" >&2
    return 1
}
fetch libjpeg-turbo
fetch libpng1.6
rm -rf "$src" && mv "$deps/got" "$src"
jpeg_src=$(find "$src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
png_src=$(find "$src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
[ -n "$jpeg_src" ] && [ -n "$png_src" ] || { echo "apt-get source gave no libjpeg-turbo or libpng source" >&2; exit 1; }

toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTOLVARIN_WINDOWS_DEPS="$deps"
           -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_BUILD_TYPE=Release)
build() {  # build NAME SOURCE [cmake options...]: configure, build and install one library
    local name=$1 source=$2
    shift 2
    echo "Building $name for Windows"
    cmake -S "$source" -B "$deps/build/$name" "${toolchain[@]}" "$@" >"$deps/build-$name.log" 2>&1 ||
        { tail -30 "$deps/build-$name.log"; exit 1; }
    cmake --build "$deps/build/$name" -j "$jobs" --target install >>"$deps/build-$name.log" 2>&1 ||
        { tail -30 "$deps/build-$name.log"; exit 1; }
}
# No SIMD: that part of libjpeg-turbo needs an assembler the machine may lack; the decoded pixels
# are the same (its SIMD routines match the C ones bit for bit).
build libjpeg-turbo "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON \
    -DWITH_JAVA=OFF
build libpng "$png_src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

rm -rf "$deps/build"
{
    echo "libjpeg-turbo $(basename "$jpeg_src")"
    echo "libpng $(basename "$png_src")"
    echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
} >"$deps/done.txt"
echo "Windows libraries ready in $deps"

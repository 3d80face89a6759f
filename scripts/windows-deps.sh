#!/usr/bin/env bash
# What the Windows cross build needs, installed or built once:
#  - Debian's mingw-w64 compiler, zlib built for it, Wine, GoogleTest's source and Xvfb (the X server
#    the window tests under Wine run on);
#  - libjpeg-turbo, libpng and libdeflate cross-built from Debian's own source packages, and
#    GoogleTest, into DEPS (default build-windows/deps); DEPS/done.txt names each library built,
#    and later runs build only what it does not name.
# Usage: scripts/windows-deps.sh [DEPS]. Works as root without sudo, and through sudo otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "${1:-$root/build-windows/deps}" && cd "${1:-$root/build-windows/deps}" && pwd)
jobs=${JOBS:-$(nproc)}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(cmake make pkg-config dpkg-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          libz-mingw-w64-dev wine64 googletest xvfb)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Each library once: a line in DEPS/done.txt says it is built, and later runs leave it alone.
built() { [ -f "$deps/done.txt" ] && grep -q "^$1 " "$deps/done.txt"; }
if built libjpeg-turbo && built libpng && built libdeflate && built googletest; then exit 0; fi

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
mkdir -p "$src"
rm -rf "$deps/build"
# fetch PACKAGE: the package's newest source that the archives still serve (a mirror may lack the
# newest one) unpacked in DEPS/src; prints the unpacked folder.
fetch() {
    local package=$1 version tmp="$deps/fetch"
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -Vru); do
        rm -rf "$tmp" && mkdir -p "$tmp"
        if (cd "$tmp" && apt-get source -qq "$package=$version" >"$deps/source-$package.log" 2>&1); then
            local folder
            folder=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
            [ -n "$folder" ] || break
            rm -rf "${src:?}/$(basename "$folder")"
            mv "$folder" "$src/"
            rm -rf "$tmp"
            echo "$src/$(basename "$folder")"
            return 0
        fi
    done
    cat "$deps/source-$package.log" >&2
    echo "apt-get source gave no $package source" >&2
    return 1
}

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
done_line() { echo "$1 $2" >>"$deps/done.txt"; }

if ! built libjpeg-turbo; then
    jpeg_src=$(fetch libjpeg-turbo)
    # No SIMD: that part of libjpeg-turbo needs an assembler the machine may lack; the decoded
    # pixels are the same (its SIMD routines match the C ones bit for bit).
    build libjpeg-turbo "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON \
        -DWITH_JAVA=OFF
    done_line libjpeg-turbo "$(basename "$jpeg_src")"
fi
if ! built libpng; then
    png_src=$(fetch libpng1.6)
    build libpng "$png_src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    done_line libpng "$(basename "$png_src")"
fi
if ! built libdeflate; then
    deflate_src=$(fetch libdeflate)
    echo "Building libdeflate for Windows"
    # Its own makefile; only the static library, installed under the usual name with a pkg-config
    # file that links it.
    mkdir -p "$deps/build"
    cp -a "$deflate_src" "$deps/build/libdeflate"
    static=libdeflatestatic.lib
    make -C "$deps/build/libdeflate" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
        CFLAGS=-O2 "$static" >"$deps/build-libdeflate.log" 2>&1 || { tail -30 "$deps/build-libdeflate.log"; exit 1; }
    version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\([^"]*\)".*/\1/p' "$deflate_src/libdeflate.h")
    mkdir -p "$deps/lib/pkgconfig" "$deps/include"
    install -m644 "$deps/build/libdeflate/$static" "$deps/lib/libdeflate.a"
    install -m644 "$deflate_src/libdeflate.h" "$deps/include/"
    printf '%s\n' "prefix=$deps" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' 'Name: libdeflate' \
        'Description: DEFLATE, zlib and gzip compression' "Version: $version" 'Libs: -L${libdir} -ldeflate' \
        'Cflags: -I${includedir}' >"$deps/lib/pkgconfig/libdeflate.pc"
    done_line libdeflate "$(basename "$deflate_src")"
fi
if ! built googletest; then
    build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    done_line googletest "$(dpkg-query -W -f='${Version}' googletest)"
fi

rm -rf "$deps/build"
echo "Windows libraries ready in $deps"

#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, only when one is missing.
# Works as root without sudo, and through sudo otherwise.
set -euo pipefail
packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libpng-dev
          libturbojpeg0-dev libdeflate-dev qt6-base-dev libgl-dev python3 fonts-dejavu-core fonts-dejavu-extra
          libarchive-dev dpkg-dev appstream desktop-file-utils man-db
          qt6-translations-l10n)
# "deps.sh fuzz": also clang with libFuzzer and the sanitizer runtimes, for the fuzz build.
[ "${1:-}" = fuzz ] && packages+=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# The Debian package: built with cpack into a scratch folder, its control fields, then unpacked
# into a scratch root (dpkg-deb -x): the files land where the desktop expects them (the programs in
# /usr/games, as Debian lays out games), nothing lands outside /usr, the programs are stripped and
# run.
set -euo pipefail
build=$1 version=$2 id=$3
source "$(dirname "$0")/check.sh"

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
deb=$(echo "$scratch"/out/tolvarin_"$version"_*.deb)
[[ -f $deb ]] || { echo "no package in $scratch/out" >&2; ls "$scratch/out" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tolvarin ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Section) == games ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libturbojpeg0 libpng16-16 libdeflate0; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done
description=$(field Description)
[[ $(head -n 1 <<<"$description") == "connects user-made text quests to the space game Zarvane" ]] ||
    fail "Description: $description"
[[ $(wc -l <<<"$description") -gt 2 ]] || fail "no long description"
dpkg-deb -I "$deb" md5sums >/dev/null || fail "no md5sums"

outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[[ -z $outside ]] || fail "files outside /usr: $outside"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[[ $owners == "root/root" ]] || fail "owners: $owners"

dpkg-deb -x "$deb" "$scratch/root"
cd "$scratch/root"
expect_installed usr "$id" games
[[ ! -e usr/bin ]] || fail "usr/bin: $(ls usr/bin)"
for program in tolvarin tolvarin-cli; do
    [[ $(usr/games/$program --version) == "$program $version" ]] || fail "$program --version"
    ! readelf -S "usr/games/$program" | grep -qE '\.(debug_info|comment)' || fail "$program is not stripped"
done
# Manual pages and the changelog gzipped at the highest level without a time stamp.
for gz in usr/share/man/man6/*.gz usr/share/doc/tolvarin/changelog.gz; do
    [[ $(od -An -tx1 -j4 -N5 "$gz" | tr -d ' ') == 0000000002 ]] || fail "$gz: time stamp or level"
done

finish

#!/usr/bin/env bash
# cmake --install into a scratch prefix: every file where the desktop, man and bash look for it,
# the desktop entry and metainfo valid and naming each other, the manual pages clean and complete.
set -euo pipefail
build=$1 version=$2 id=$3
source "$(dirname "$0")/check.sh"

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
cd "$scratch"
expect_installed usr "$id" bin

desktop=usr/share/applications/$id.desktop
metainfo=usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || {
    cat "$scratch/appstream.log" >&2
    fail "appstreamcli validate $metainfo"
}
grep -qx "Exec=tolvarin" "$desktop" || fail "the desktop entry does not start tolvarin"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo names another entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo lacks release $version"

[[ $(usr/bin/tolvarin --version) == "tolvarin $version" ]] || fail "tolvarin --version"
[[ $(usr/bin/tolvarin-cli --version) == "tolvarin-cli $version" ]] || fail "tolvarin-cli --version"

# The manual pages render without a warning; the tool's page shows every command's usage line.
for program in tolvarin tolvarin-cli; do
    page=usr/share/man/man6/$program.6.gz
    LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>"$scratch/$program.warnings" |
        col -b >"$scratch/$program.txt"
    [[ ! -s $scratch/$program.warnings ]] || fail "$page: $(cat "$scratch/$program.warnings")"
    grep -q "^NAME" "$scratch/$program.txt" || fail "$page has no NAME"
    zcat "$page" | grep -q '^\.TH [^ ]* 6 ' || fail "$page: not a page of section 6, the games"
done
[[ ! -e usr/share/man/man1 ]] || fail "pages in section 1: $(ls usr/share/man/man1)"
commands=$(usr/bin/tolvarin-cli --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \(\([a-z][a-z-]* \)*\).*/\1/p')
[[ -n $commands ]] || fail "no commands in tolvarin-cli --help"
while read -r words; do
    usage=$(usr/bin/tolvarin-cli $words --help | head -n 1)
    grep -qF "${usage#Usage: }" "$scratch/tolvarin-cli.txt" || fail "the manual page lacks: ${usage#Usage: }"
done <<<"$commands"
grep -qF -- "--game DIR" "$scratch/tolvarin.txt" || fail "the program's manual page lacks --game"

finish

# Shared by the packaging tests: a scratch folder removed at exit, and checks that count failures.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Every path given exists below the current folder.
expect_files() {
    local f
    for f; do [[ -e $f ]] || fail "missing: $f"; done
}
# The files a user's desktop, man and bash look for, below a prefix such as usr: $1 the prefix,
# $2 the application id, $3 the programs' folder below the prefix.
expect_installed() {
    local prefix=$1 id=$2 bin=$3 size png
    expect_files "$prefix/$bin/tolvarin" "$prefix/$bin/tolvarin-cli" \
        "$prefix/share/applications/$id.desktop" "$prefix/share/metainfo/$id.metainfo.xml" \
        "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
        "$prefix/share/man/man6/tolvarin.6.gz" "$prefix/share/man/man6/tolvarin-cli.6.gz" \
        "$prefix/share/bash-completion/completions/tolvarin" \
        "$prefix/share/bash-completion/completions/tolvarin-cli" \
        "$prefix/share/doc/tolvarin/copyright" "$prefix/share/doc/tolvarin/changelog.gz"
    for size in 16 22 24 32 48 64 128 256; do
        png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
        [[ -e $png ]] || { fail "missing: $png"; continue; }
        [[ $(png_size "$png") == "${size}x${size}" ]] || fail "$png is $(png_size "$png")"
    done
}
# WIDTHxHEIGHT from a PNG's header.
png_size() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}
finish() {
    if ((failures)); then
        echo "$failures failed" >&2
        exit 1
    fi
    echo "ok"
}

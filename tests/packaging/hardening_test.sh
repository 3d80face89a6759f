#!/usr/bin/env bash
# The programs carry Debian's hardening: a stack protector, fortified C library calls, read-only
# relocations bound at start, position-independent code.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in tolvarin tolvarin-cli; do
    exe=$build/bin/$program
    [[ -x $exe ]] || fail "$exe not built"
    readelf -lW "$exe" | grep -q GNU_RELRO || fail "$program: no read-only relocations"
    readelf -dW "$exe" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$program: relocations not bound at start"
    readelf -hW "$exe" | grep -q 'DYN (' || fail "$program: not position-independent"
    syms=$(readelf --dyn-syms -W "$exe")
    grep -q '__stack_chk_fail' <<<"$syms" || fail "$program: no stack protector"
    grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$syms" || fail "$program: no fortified calls"
done
echo "hardened: tolvarin tolvarin-cli"

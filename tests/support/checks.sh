# Sourced by the test scripts: check WHAT COMMAND... runs the command and counts it passed or
# failed, showing what it printed when it failed; checks_done prints the counts and fails the
# script when any check failed; on_windows PROGRAM ARGS... runs a Windows program through the
# script's emulator (the array "emulator"), each absolute host path given on Wine's drive Z:.
passed=0
failed=0
check() {
    local what=$1 out
    shift
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        [ -z "$out" ] || printf '%s\n' "$out" | head -40
    fi
}
checks_done() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
on_windows() {
    local program=$1 args=() a
    shift
    for a in "$@"; do
        case "$a" in /*) args+=("Z:$a") ;; *) args+=("$a") ;; esac
    done
    "${emulator[@]}" "$program" "${args[@]}"
}

# Sourced by the test scripts: check WHAT COMMAND... runs the command and counts it passed or
# failed, showing what it printed when it failed; checks_done prints the counts and fails the
# script when any check failed.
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

# The tally of a script test: each check says "ok: ..." or "FAIL: ...", and e2e_finish ends the
# script, non-zero when any failed. Sourced by the tree's, the tools' and the release's tests.

E2E_FAILURES=0

e2e_log() { printf '%s\n' "$*" >&2; }

e2e_fail() {
    e2e_log "FAIL: $*"
    E2E_FAILURES=$((E2E_FAILURES + 1))
}

e2e_pass() { e2e_log "ok: $*"; }

# Stops at once: for a fault that leaves nothing further worth checking.
e2e_abort() {
    e2e_log "FAIL: $*"
    exit 1
}

# e2e_tally: the values read, one a line, counted: "0 x12 130 x4 ".
e2e_tally() { sort | uniq -c | awk '{printf "%s x%s ", $2, $1}'; }

# e2e_needs COMMAND WHY: ends the script as skipped (77, which CTest counts so) where COMMAND is
# not installed, saying why (./test.sh lists the reasons).
e2e_needs() {
    command -v "$1" >/dev/null && return 0
    e2e_log "skipped: $1 is not installed: $2"
    exit 77
}

# Ends the script: non-zero when any check failed.
e2e_finish() {
    if [ "$E2E_FAILURES" -ne 0 ]; then
        e2e_log "$E2E_FAILURES check(s) failed"
        exit 1
    fi
    e2e_log "all checks passed"
    exit 0
}

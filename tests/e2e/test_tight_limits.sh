#!/usr/bin/env bash
# Tight memory and stack: the program under `ulimit -v` from 16 MB upward, under `ulimit -s`
# from 32 KB upward, and with each of its own allocations (counted by a run to the title screen)
# made to fail in turn by a preloaded allocator. Every run either plays (the title screen shows,
# and SIGTERM then ends it with code 0) or refuses with exit code 1 and one line of its own on
# stderr; never an uncaught exception, an abort, a crash or a hang. Then a sample of all the
# process's allocations, the libraries' too, fails in turn (every E2E_ANY_STRIDE-th, 150): a
# failure deep inside a library may end the program there, by a signal or in Xlib's words, but
# it never hangs. A few runs go at once.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
fail_alloc=$(realpath "${3:-}" 2>/dev/null) || e2e_abort "usage: $0 <program> <wm_delete> <fail_alloc.so>"
[ -f "$fail_alloc" ] || e2e_abort "no allocator to preload at '$3'"
ulimit -c 0  # a failure deep in a library may crash; its core is not wanted here

workers=8
cases="$E2E_TMP/cases"
results="$E2E_TMP/results"
: >"$cases"
: >"$results"

# start_limited KIND VALUE: the game, from a folder of its own, under that limit.
start_limited() {
    local kind=$1 value=$2 folder="$E2E_TMP/elsewhere"
    mkdir -p "$folder"
    (
        cd "$folder" || exit 1
        case $kind in
            memory) ulimit -v "$value" && exec "$E2E_GAME" ;;
            stack) ulimit -s "$value" && exec "$E2E_GAME" ;;
            alloc) CHROMAFALL_FAIL_AT=$value LD_PRELOAD=$fail_alloc exec "$E2E_GAME" ;;
            any) CHROMAFALL_FAIL_ANY=1 CHROMAFALL_FAIL_AT=$value LD_PRELOAD=$fail_alloc exec "$E2E_GAME" ;;
            count) CHROMAFALL_ALLOC_COUNT=$value LD_PRELOAD=$fail_alloc exec "$E2E_GAME" ;;
            count-any) CHROMAFALL_FAIL_ANY=1 CHROMAFALL_ALLOC_COUNT=$value LD_PRELOAD=$fail_alloc exec "$E2E_GAME" ;;
        esac
    ) </dev/null >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
    E2E_GAME_PID=$!
}

title_or_exit() { e2e_on_title "$E2E_TMP/shot.png" || ! e2e_game_running; }

# run_case KIND VALUE: appends "KIND VALUE OUTCOME STDERR", OUTCOME being "plays", "refuses"
# or what went wrong.
run_case() {
    local kind=$1 value=$2 outcome err lines
    start_limited "$kind" "$value"
    e2e_wait_until 20 title_or_exit
    if e2e_game_running; then
        e2e_signal_game TERM
        if ! e2e_wait_exit 10; then
            outcome=hangs
            e2e_signal_game KILL
        elif [ "$E2E_GAME_STATUS" -eq 0 ] && [ ! -s "$E2E_TMP/game.err" ]; then
            outcome=plays
        else
            outcome="played-then-$E2E_GAME_STATUS"
        fi
    else
        e2e_wait_exit 5
        lines=$(wc -l <"$E2E_TMP/game.err")
        if [ "$E2E_GAME_STATUS" -eq 1 ] && [ "$lines" -eq 1 ] &&
            grep -q '^chromafall: ' "$E2E_TMP/game.err"; then
            outcome=refuses
        else
            outcome="ends-$E2E_GAME_STATUS"
        fi
    fi
    err=$(e2e_stderr_line)
    echo "$kind $value $outcome $err" >>"$results"
}

worker() { e2e_case_worker "$1" "$workers" "$cases" run_case; }

# count_allocations KIND FILE: how many allocations the program makes (KIND count: its own;
# count-any: all of the process's) from its start to the end of a run that is stopped on the
# title screen, into FILE.
count_allocations() {
    E2E_TMP="$E2E_TMP/$1"
    mkdir -p "$E2E_TMP"
    trap e2e_cleanup EXIT
    e2e_start_xvfb 2>/dev/null
    start_limited "$1" "$2"
    e2e_wait_until 20 title_or_exit
    e2e_signal_game TERM
    e2e_wait_exit 10
}
(count_allocations count "$E2E_TMP/allocations") 2>"$E2E_TMP/count.log"
(count_allocations count-any "$E2E_TMP/all-allocations") 2>"$E2E_TMP/count-any.log"
allocations=$(cat "$E2E_TMP/allocations" 2>/dev/null)
all_allocations=$(cat "$E2E_TMP/all-allocations" 2>/dev/null)
[ -n "$allocations" ] && [ "$allocations" -gt 0 ] && [ -n "$all_allocations" ] ||
    e2e_abort "the allocations could not be counted: $(tail -3 "$E2E_TMP/count.log")"
e2e_log "the program makes $allocations allocations of its own up to the title screen and out, $all_allocations with the libraries'"

for mb in $(seq 16 2 48); do echo "memory $((mb * 1024))" >>"$cases"; done
for kb in 32 40 48 64 96 128 192 256 1024; do echo "stack $kb" >>"$cases"; done
for n in $(seq 1 $((allocations + 1))); do echo "alloc $n" >>"$cases"; done
for n in $(seq 1 "${E2E_ANY_STRIDE:-150}" "$all_allocations"); do echo "any $n" >>"$cases"; done

e2e_run_workers "$workers" worker

# Any allocation: whatever the end, within the deadlines.
total=$(awk '$1 == "any"' "$results" | wc -l)
expected=$(awk '$1 == "any"' "$cases" | wc -l)
outcomes=$(awk '$1 == "any" {print $3}' "$results" | e2e_tally)
hangs=$(awk '$1 == "any" && $3 == "hangs"' "$results")
if [ "$total" -eq "$expected" ] && [ -z "$hangs" ]; then
    e2e_pass "any allocation: $total runs, none hangs: $outcomes"
else
    e2e_fail "any allocation: $total of $expected runs: $outcomes"
    [ -n "$hangs" ] && e2e_log "$hangs"
fi
awk '$1 == "any" && $3 != "plays"' "$results" | sed 's/^/    /' >&2

for kind in memory stack alloc; do
    total=$(awk -v k="$kind" '$1 == k' "$results" | wc -l)
    expected=$(awk -v k="$kind" '$1 == k' "$cases" | wc -l)
    outcomes=$(awk -v k="$kind" '$1 == k {print $3}' "$results" | e2e_tally)
    wrong=$(awk -v k="$kind" '$1 == k && $3 != "plays" && $3 != "refuses"' "$results")
    if [ "$total" -eq "$expected" ] && [ -z "$wrong" ]; then
        e2e_pass "$kind: $total runs: $outcomes"
    else
        e2e_fail "$kind: $total of $expected runs: $outcomes"
        [ -n "$wrong" ] && e2e_log "$wrong"
    fi
    # What the refusals said, each line once.
    awk -v k="$kind" '$1 == k && $3 == "refuses" {line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", line); print line}' \
        "$results" | sort | uniq -c | sed 's/^/    /' >&2
done
e2e_finish

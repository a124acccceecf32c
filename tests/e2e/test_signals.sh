#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the program in order, as the close button does: 20 runs of each
# on the title screen and 20 in a game, at varied moments (a piece falling, held Down, a landing
# resolving). SIGTERM and SIGHUP exit with 0 and print nothing; SIGINT exits with 130 and prints
# one short line. Never an abort. The runs are shared by a few workers, each with its own Xvfb.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"

runs=${E2E_SIGNAL_RUNS:-20}
workers=4
results="$E2E_TMP/results"
: >"$results"

# run_once SIGNAL PLACE N: one program, one signal; appends "SIGNAL PLACE N STATUS STDERR".
run_once() {
    local signal=$1 place=$2 n=$3 shot="$E2E_TMP/shot.png" err
    e2e_start_on_title "$shot"
    if [ "$place" = title ]; then
        sleep "0.$((RANDOM % 5))"
    else
        e2e_start_a_game "$shot"
        # Down held for 0 to 2.4 s: the signal comes while the piece falls, while Down is still
        # held, or while the landing resolves.
        xdotool keydown Down
        sleep "$((RANDOM % 3)).$((RANDOM % 10))"
        [ $((n % 2)) -eq 0 ] && xdotool keyup Down
    fi
    e2e_signal_game "$signal"
    if e2e_wait_exit 10; then
        err=$(e2e_stderr_line)
    else
        E2E_GAME_STATUS=running
        err=-
    fi
    xdotool keyup Down
    echo "$signal $place $n $E2E_GAME_STATUS $err" >>"$results"
}

# worker K: its share of the runs, on its own X server.
worker() {
    local k=$1 i=0 signal place n
    E2E_TMP="$E2E_TMP/worker$k"
    mkdir -p "$E2E_TMP"
    trap e2e_cleanup EXIT
    e2e_start_xvfb 2>/dev/null
    for signal in TERM INT HUP; do
        for place in title game; do
            for n in $(seq 1 "$runs"); do
                i=$((i + 1))
                if [ $((i % workers)) -eq "$k" ]; then run_once "$signal" "$place" "$n"; fi
            done
        done
    done
}

e2e_run_workers "$workers" worker

for signal in TERM INT HUP; do
    want=0 want_err=-
    if [ "$signal" = INT ]; then want=130 want_err="chromafall: interrupted|"; fi
    for place in title game; do
        where="on the title screen"
        [ "$place" = game ] && where="in a game"
        done_runs=$(awk -v s="$signal" -v p="$place" '$1 == s && $2 == p' "$results" | wc -l)
        codes=$(awk -v s="$signal" -v p="$place" '$1 == s && $2 == p {print $4}' "$results" |
            e2e_tally)
        wrong=$(awk -v s="$signal" -v p="$place" -v c="$want" -v e="$want_err" '
            $1 == s && $2 == p { line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", line)
                                 if ($4 != c || line != e) print }' "$results")
        if [ "$done_runs" -eq "$runs" ] && [ -z "$wrong" ]; then
            e2e_pass "SIG$signal $where: $done_runs runs, exit codes: $codes"
        else
            e2e_fail "SIG$signal $where: $done_runs of $runs runs, exit codes: $codes"
            [ -n "$wrong" ] && e2e_log "$wrong"
        fi
    done
done
e2e_finish

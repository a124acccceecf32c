#!/usr/bin/env bash
# The X server goes away under the program: during start-up (at delays from 0 ms after main's
# first step), on the title screen, and in a game with a piece falling. The program ends soon
# after with exit code 1 and one line of its own: "chromafall: lost the connection to the
# display", or during start-up, before the window opened, that it cannot connect to the display.
# Never an abort, a core or a hang; never Xlib's own message. Each run has its own X server,
# killed with SIGKILL or SIGTERM in turn; a few runs go at once.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"

workers=6
cases="$E2E_TMP/cases"
results="$E2E_TMP/results"
: >"$cases"
: >"$results"
n=0
for place in 0 2 5 10 20 30 45 60 90 150 250 title title title game game game; do
    for kill_with in KILL TERM; do
        for _ in 1 2; do
            echo "$place $kill_with $n" >>"$cases"
            n=$((n + 1))
        done
    done
done

lost="chromafall: lost the connection to the display"

# run_case PLACE SIGNAL N: appends "PLACE SIGNAL N STATUS SECONDS STDERR" to the results.
run_case() {
    local place=$1 kill_with=$2 n=$3 shot err started ended
    E2E_TMP="$E2E_TMP/case$n"
    mkdir -p "$E2E_TMP"
    trap e2e_cleanup EXIT
    shot="$E2E_TMP/shot.png"
    e2e_start_xvfb 2>/dev/null
    case $place in
        title)
            e2e_start_on_title "$shot" 2>/dev/null
            sleep "0.$((n % 5))"
            ;;
        game)
            e2e_start_on_title "$shot" 2>/dev/null
            e2e_start_a_game "$shot"
            # Down held for 0 to 1.5 s: the piece falls fast while frames are being copied.
            xdotool keydown Down
            sleep "$((n % 2)).$((n * 7 % 5))"
            ;;
        *)
            e2e_start_game "$E2E_GAME"
            local deadline=$((SECONDS + 10))
            until e2e_main_started || ! e2e_game_running || [ "$SECONDS" -ge "$deadline" ]; do :; done
            [ "$place" -eq 0 ] || sleep "$(printf '0.%03d' "$place")"
            ;;
    esac
    started=$(date +%s%N)
    kill "-$kill_with" "$E2E_XVFB_PID"
    if e2e_wait_exit 10; then
        ended=$(date +%s%N)
        err=$(e2e_stderr_line)
    else
        ended=$(date +%s%N)
        E2E_GAME_STATUS=running
        err=-
        e2e_signal_game KILL
    fi
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=""
    echo "$place $kill_with $n $E2E_GAME_STATUS $(((ended - started) / 1000000)) $err" >>"$results"
}

worker() {
    local k=$1 i=0 line
    while read -r line; do
        if [ $((i % workers)) -eq "$k" ]; then (run_case $line); fi
        i=$((i + 1))
    done <"$cases"
}

e2e_run_workers "$workers" worker

# What a run may end with: the loss itself, or, while the window is not yet open, the failed
# connection (the display's name is whatever Xvfb picked).
for place in start-up title game; do
    if [ "$place" = start-up ]; then
        select='$1 != "title" && $1 != "game"'
    else
        select="\$1 == \"$place\""
    fi
    total=$(awk "$select" "$results" | wc -l)
    expected=$(awk "$select" "$cases" | wc -l)
    codes=$(awk "$select {print \$4}" "$results" | e2e_tally)
    slowest=$(awk "$select {print \$5}" "$results" | sort -n | tail -1)
    wrong=$(awk -v lost="$lost|" "$select"' {
            line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", line)
            ok = $4 == 1 && (line == lost || line ~ /^chromafall: cannot start Allegro: cannot connect to the display :[0-9]+(: [A-Za-z ]+)?\|$/)
            if (!ok) print }' "$results")
    if [ "$total" -eq "$expected" ] && [ -z "$wrong" ]; then
        e2e_pass "display lost $place: $total runs, exit codes $codes, slowest exit ${slowest} ms"
    else
        e2e_fail "display lost $place: $total of $expected runs, exit codes $codes"
        [ -n "$wrong" ] && e2e_log "$wrong"
    fi
done
e2e_finish

#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP at any moment from the first step of main: at delays from 0 ms
# through start-up to the title screen, each signal alone and each followed by a flood of the
# same signal (one about every 0.1 ms) until the program has gone, so that the flood meets the
# shut-down. SIGTERM and SIGHUP end with code 0 and print nothing; SIGINT ends with 130 and the
# one line "chromafall: interrupted". Never an abort, a core or a death by the signal. Then a
# start-up held up by an X server that does not answer: one SIGINT waits for the next step,
# which comes when the server answers again; a second SIGINT ends the program at once.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"

workers=6
delays_ms=${E2E_STOP_DELAYS:-"0 1 2 3 5 8 12 17 25 35 50 70 100 140 200 300 450"}
cases="$E2E_TMP/cases"
results="$E2E_TMP/results"
: >"$cases"
: >"$results"
for signal in TERM INT HUP; do
    for delay in $delays_ms; do
        echo "$signal $delay once" >>"$cases"
        echo "$signal $delay flood" >>"$cases"
    done
done

# The shell's 130 is both an exit with 130 and a death by SIGINT: the program runs under a small
# Perl parent that writes its true end to $E2E_TMP/end ("killed-by-N" or the exit code), and its
# pid beside it.
start_watched() {
    local folder="$E2E_TMP/elsewhere"
    mkdir -p "$folder"
    rm -f "$E2E_TMP/end" "$E2E_TMP/end.pid"
    (cd "$folder" && END="$E2E_TMP/end" exec perl -e '
        my $pid = fork // exit 126;
        if ($pid == 0) { exec { $ARGV[0] } @ARGV or exit 127 }
        open my $f, ">", "$ENV{END}.pid.new" or die; print $f "$pid\n"; close $f;
        rename "$ENV{END}.pid.new", "$ENV{END}.pid";
        waitpid $pid, 0;
        my $end = ($? & 127) ? "killed-by-" . ($? & 127) : ($? >> 8);
        open $f, ">", "$ENV{END}.new" or die; print $f "$end\n"; close $f;
        rename "$ENV{END}.new", $ENV{END};' "$E2E_GAME") \
        </dev/null >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
    E2E_WATCHER_PID=$!
    local deadline=$((SECONDS + 10))
    until [ -s "$E2E_TMP/end.pid" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
    done
    E2E_GAME_PID=$(cat "$E2E_TMP/end.pid")
}

# The program is the Perl parent's child here, not the shell's: it runs while the parent does
# and has not yet written its end. The parent reaps it only just before it writes, so a pid
# that has come round to another program is never taken for it.
e2e_game_running() {
    local state
    [ -n "$E2E_GAME_PID" ] && [ ! -s "$E2E_TMP/end" ] || return 1
    state=$(ps -o stat= -p "$E2E_GAME_PID" 2>/dev/null) || return 1
    case $state in Z*) return 1 ;; esac
    e2e_running_job "$E2E_WATCHER_PID" && [ ! -s "$E2E_TMP/end" ]
}

# watched_end SECONDS: waits for the program's end; sets E2E_GAME_STATUS to it. Fails on the
# deadline.
watched_end() {
    e2e_wait_until "$1" test -s "$E2E_TMP/end" || return 1
    E2E_GAME_STATUS=$(cat "$E2E_TMP/end")
    wait "$E2E_WATCHER_PID"
    E2E_GAME_PID=""
}

# check_watched_end SECONDS STATUS STDERR WHAT
check_watched_end() {
    local err
    if ! watched_end "$1"; then
        e2e_fail "$4: the program still runs $1 s later"
        return 1
    fi
    err=$(cat "$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" = "$2" ] && [ "$err" = "$3" ]; then
        e2e_pass "$4: $E2E_GAME_STATUS"
    else
        e2e_fail "$4: ended $E2E_GAME_STATUS (want $2), stderr '$err' (want '$3')"
    fi
}

# ms_sleep MS: waits about MS milliseconds (none for 0).
ms_sleep() {
    [ "$1" -eq 0 ] || sleep "$(printf '0.%03d' "$1")"
}

# wait_main_started: the first step of main has run (polled without a pause); false after 10 s.
wait_main_started() {
    local deadline=$((SECONDS + 10))
    until e2e_main_started; do
        e2e_game_running || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
    done
}

# run_case SIGNAL DELAY MODE: appends "SIGNAL DELAY MODE STATUS STDERR" to the results.
run_case() {
    local signal=$1 delay=$2 mode=$3 err i
    if ! start_watched || ! wait_main_started; then
        echo "$signal $delay $mode no-start -" >>"$results"
        watched_end 10 || e2e_signal_game KILL
        return
    fi
    ms_sleep "$delay"
    e2e_signal_game "$signal"
    if [ "$mode" = flood ]; then
        # Until the program has gone (the count bounds it).
        for ((i = 0; i < 20000; i++)); do
            # Not once the parent has written the end (a test without a fork, to keep the pace).
            [ -s "$E2E_TMP/end" ] && break
            kill "-$signal" "$E2E_GAME_PID" 2>/dev/null || break
            [ $((i % 500)) -eq 0 ] && ! e2e_game_running && break
        done
    fi
    if watched_end 15; then
        err=$(e2e_stderr_line)
    else
        e2e_signal_game KILL
        watched_end 5
        E2E_GAME_STATUS=running
        err=-
    fi
    echo "$signal $delay $mode $E2E_GAME_STATUS $err" >>"$results"
}

worker() { e2e_case_worker "$1" "$workers" "$cases" run_case; }

# A start-up held up: the X server is stopped before the program connects to it.
held_start_up() {
    E2E_TMP="$E2E_TMP/held"
    mkdir -p "$E2E_TMP"
    trap 'kill -CONT "$E2E_XVFB_PID" 2>/dev/null; e2e_cleanup' EXIT
    e2e_start_xvfb 2>/dev/null
    local outcome
    for second in yes no; do
        kill -STOP "$E2E_XVFB_PID"
        start_watched && wait_main_started || e2e_abort "held start-up: the program did not start"
        e2e_signal_game INT
        if [ "$second" = yes ]; then
            # Still held up by the server when the second one comes.
            e2e_game_running || e2e_fail "held start-up: one SIGINT ended it before the server answered"
            e2e_signal_game INT
            check_watched_end 5 130 "chromafall: interrupted" "held start-up, second SIGINT"
            kill -CONT "$E2E_XVFB_PID"
        else
            kill -CONT "$E2E_XVFB_PID"
            check_watched_end 15 130 "chromafall: interrupted" "held start-up, one SIGINT, then the server answers"
        fi
    done
    e2e_finish
}

held_start_up 2>"$E2E_TMP/held.log" &
held=$!
e2e_run_workers "$workers" worker
wait "$held" || e2e_fail "held start-up: $(grep FAIL "$E2E_TMP/held.log")"
grep '^ok' "$E2E_TMP/held.log" >&2

for signal in TERM INT HUP; do
    want=0 want_err=-
    if [ "$signal" = INT ]; then want=130 want_err="chromafall: interrupted|"; fi
    for mode in once flood; do
        total=$(awk -v s="$signal" -v m="$mode" '$1 == s && $3 == m' "$results" | wc -l)
        expected=$(awk -v s="$signal" -v m="$mode" '$1 == s && $3 == m' "$cases" | wc -l)
        codes=$(awk -v s="$signal" -v m="$mode" '$1 == s && $3 == m {print $4}' "$results" |
            e2e_tally)
        wrong=$(awk -v s="$signal" -v m="$mode" -v c="$want" -v e="$want_err" '
            $1 == s && $3 == m { line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", line)
                                 if ($4 != c || line != e) print }' "$results")
        if [ "$total" -eq "$expected" ] && [ -z "$wrong" ]; then
            e2e_pass "SIG$signal $mode at $total delays: exit codes $codes"
        else
            e2e_fail "SIG$signal $mode: $total of $expected runs, exit codes $codes"
            [ -n "$wrong" ] && e2e_log "$wrong"
        fi
    done
done
e2e_finish

#!/usr/bin/env bash
# A crash ends the program at once, as the system ends it: on the title screen and in a game, no
# handler of the library is left on SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL or SIGQUIT, and
# each of them sent to the program ends it by that very signal, with nothing written (no
# "Shutting down Allegro") and no hang. The stop signals are still taken. Cores are not written
# here (ulimit -c 0); the signals' default is what is tested.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
ulimit -c 0

workers=4
results="$E2E_TMP/results"
: >"$results"
crashes="SEGV ABRT BUS FPE ILL QUIT"

# Bit of a signal in /proc's masks.
signal_bit() { echo $((1 << ($(kill -l "$1") - 1))); }

# run_case SIGNAL PLACE: appends "SIGNAL PLACE CAUGHT STATUS STDERR".
run_case() {
    local signal=$1 place=$2 shot="$E2E_TMP/shot.png" caught="" mask s err
    e2e_start_on_title "$shot"
    [ "$place" = game ] && e2e_start_a_game "$shot"
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$E2E_GAME_PID/status")
    for s in $crashes; do
        [ $((0x$mask & $(signal_bit "$s"))) -ne 0 ] && caught="$caught$s,"
    done
    for s in TERM INT HUP; do
        [ $((0x$mask & $(signal_bit "$s"))) -eq 0 ] && caught="${caught}not-$s,"
    done
    e2e_signal_game "$signal"
    if e2e_wait_exit 10; then
        err=$(e2e_stderr_line)
    else
        E2E_GAME_STATUS=running
        err=-
        e2e_signal_game KILL
    fi
    echo "$signal $place ${caught:--} $E2E_GAME_STATUS $err" >>"$results"
}

worker() {
    local k=$1 i=0 signal place
    E2E_TMP="$E2E_TMP/worker$k"
    mkdir -p "$E2E_TMP"
    trap e2e_cleanup EXIT
    e2e_start_xvfb 2>/dev/null
    for signal in $crashes; do
        for place in title game; do
            if [ $((i % workers)) -eq "$k" ]; then run_case "$signal" "$place"; fi
            i=$((i + 1))
        done
    done
}

e2e_run_workers "$workers" worker

for signal in $crashes; do
    want=$((128 + $(kill -l "$signal")))
    for place in title game; do
        line=$(awk -v s="$signal" -v p="$place" '$1 == s && $2 == p' "$results")
        if [ "$line" = "$signal $place - $want -" ]; then
            e2e_pass "SIG$signal $place: no library handler, ended by the signal ($want)"
        else
            e2e_fail "SIG$signal $place: '$line' (want '$signal $place - $want -')"
        fi
    done
done
e2e_finish

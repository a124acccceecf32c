#!/usr/bin/env bash
# An allocation failing inside the X library (libxcb, under Xlib) while the game runs, with the
# X server still there: the program ends with exit code 1 and one line that names a failure in
# Xlib, not a lost display (or it plays on, where the library copes). The allocations are counted by a run to the title screen; each case
# fails one of the library's allocations after that, which the events of a few key presses make.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
fail_alloc=$(realpath "${3:-}" 2>/dev/null) || e2e_abort "usage: $0 <program> <wm_delete> <fail_alloc.so> <x_request>"
shot="$E2E_TMP/shot.png"
e2e_start_xvfb

# start_failing VALUE...: the game with fail_alloc counting libxcb's allocations (VAR=VALUE...).
start_failing() {
    mkdir -p "$E2E_TMP/elsewhere"
    (cd "$E2E_TMP/elsewhere" && exec env CHROMAFALL_FAIL_IN=libxcb.so LD_PRELOAD="$fail_alloc" "$@" \
        "$E2E_GAME" </dev/null >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    E2E_GAME_PID=$!
}

start_failing CHROMAFALL_ALLOC_COUNT="$E2E_TMP/count"
e2e_wait_window 20
e2e_wait_title "$shot"
e2e_signal_game TERM
e2e_wait_exit 10 || e2e_abort "the counting run did not end"
count=$(cat "$E2E_TMP/count" 2>/dev/null)
[ -n "$count" ] && [ "$count" -gt 0 ] || e2e_abort "libxcb's allocations could not be counted"
e2e_log "libxcb makes $count allocations up to the title screen and out"

# Input makes events, and each event the library reads is an allocation of its own.
keys_until_exit() {
    xdotool mousemove 100 100 mousemove 320 240 key shift
    ! e2e_game_running
}

# A failure the library takes in its stride (the program plays on) is no fault; one that ends
# the program must be named. At least one of the cases must end it.
ended=0
for extra in 20 60 100 200 400; do
    start_failing CHROMAFALL_FAIL_AT=$((count + extra))
    e2e_wait_until 20 e2e_window_or_exit  # the failure may come sooner in this run
    if ! e2e_wait_until 30 keys_until_exit; then
        e2e_log "allocation $((count + extra)): the program plays on after 30 s of input"
        e2e_signal_game KILL
        e2e_wait_exit 5
        continue
    fi
    ended=$((ended + 1))
    e2e_check_exit 5 1 "chromafall: Xlib failed on the connection to the display: out of memory" \
        "allocation $((count + extra)) of libxcb fails"
done
[ "$ended" -gt 0 ] || e2e_fail "no failed allocation of libxcb ended the program"
e2e_finish

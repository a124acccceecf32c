#!/usr/bin/env bash
# An allocation failing inside the X library (libxcb, under Xlib) while the game runs, with the
# X server still there: the program ends with exit code 1 and one line that names a failure in
# Xlib, not a lost display. The allocations are counted by a run to the title screen; each case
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
kill -TERM "$E2E_GAME_PID"
e2e_wait_exit 10 || e2e_abort "the counting run did not end"
count=$(cat "$E2E_TMP/count" 2>/dev/null)
[ -n "$count" ] && [ "$count" -gt 0 ] || e2e_abort "libxcb's allocations could not be counted"
e2e_log "libxcb makes $count allocations up to the title screen and out"

keys_until_exit() {
    xdotool mousemove 320 240 key shift key shift
    ! e2e_game_running
}

for extra in 20 100 400; do
    start_failing CHROMAFALL_FAIL_AT=$((count + extra))
    e2e_wait_until 20 e2e_window_or_exit  # the failure may come sooner in this run
    e2e_wait_until 30 keys_until_exit || {
        e2e_fail "allocation $((count + extra)): still running after 30 s of keys"
        kill -KILL "$E2E_GAME_PID"
        continue
    }
    e2e_check_exit 5 1 "chromafall: Xlib failed on the connection to the display: Cannot allocate memory" \
        "allocation $((count + extra)) of libxcb fails"
done
e2e_finish

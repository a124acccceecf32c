#!/usr/bin/env bash
# With no display to open the window on, the program says so in one line on stderr and exits
# with code 1; with a display named that nobody serves, it names it.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"

unset DISPLAY
e2e_start_game "$E2E_GAME"
if ! e2e_wait_exit 20; then
    e2e_fail "the game still runs after 20 s with no display"
    e2e_signal_game TERM
    e2e_finish
fi
if [ "$E2E_GAME_STATUS" -eq 1 ]; then
    e2e_pass "exit code 1"
else
    e2e_fail "exit code $E2E_GAME_STATUS, expected 1"
fi
expected="chromafall: cannot start Allegro: no display to open a window on"
if [ "$(wc -l <"$E2E_TMP/game.err")" -eq 1 ] && [ "$(cat "$E2E_TMP/game.err")" = "$expected" ]; then
    e2e_pass "said '$expected'"
else
    e2e_fail "stderr was '$(cat "$E2E_TMP/game.err")', expected '$expected'"
fi

DISPLAY=:nowhere e2e_start_game "$E2E_GAME"
e2e_check_exit 20 1 "chromafall: cannot start Allegro: cannot connect to the display :nowhere" \
    "a display that nobody serves"
e2e_finish

#!/usr/bin/env bash
# Errors the X server reports. A server that cannot attach the game's shared frame memory (one
# in another IPC namespace, as in a container or over ssh -X) still shows the game: under
# `unshare --ipc` the title and a game are drawn, and Escape twice ends it with code 0 and
# nothing on stderr. Any other refused request ends the program with one line of its own naming
# the error and exit code 1, never a crash: here another client destroys the game's window, on
# the title and in a game, with shared memory and without, and the game's next use of it is
# refused.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
shot="$E2E_TMP/shot.png"
e2e_start_xvfb

# --- No shared memory with the server. ---
e2e_need_unshare --ipc
E2E_PREFIX=("${E2E_UNSHARE[@]}")
e2e_start_on_title "$shot"
e2e_start_a_game "$shot"
e2e_pass "a game is drawn without shared memory"
e2e_key Escape
e2e_wait_until 10 e2e_on_title "$shot" || e2e_fail "no title after Escape in the game"
e2e_escape_ends_game
E2E_PREFIX=()

# --- A request the server refuses. ---
# refused WHERE: the game's window destroyed by another client, WHERE being title or game.
refused() {
    local where=$1 err
    e2e_start_on_title "$shot"
    [ "$where" = game ] && e2e_start_a_game "$shot"
    e2e_x_request destroy "$E2E_WINDOW" || e2e_fail "$where: the window could not be destroyed"
    if ! e2e_wait_exit 10; then
        e2e_fail "$where: the program still runs 10 s after its window was destroyed"
        return
    fi
    err=$(cat "$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" -eq 1 ] && [ "$(wc -l <"$E2E_TMP/game.err")" -eq 1 ] &&
        [[ $err == "chromafall: the display refused a request: Bad"*" ("*")" ]]; then
        e2e_pass "$where: exit code 1, '$err'"
    else
        e2e_fail "$where: exit code $E2E_GAME_STATUS, stderr '$err'"
    fi
}
refused title
refused game
E2E_PREFIX=("${E2E_UNSHARE[@]}")
refused title  # without shared memory: a request of the core protocol
e2e_finish

#!/usr/bin/env bash
# Escape held to end a game, and the input focus moved while it is still held: the title that
# follows waits for the key's release however the focus goes, and only a new Escape ends the
# program (with code 0). First without a window manager, the focus moved to PointerRoot with the
# pointer over the game's window and back; then under openbox, the focus moved to another window
# and back to the game's, a few times, while Escape is held.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
shot="$E2E_TMP/shot.png"

# escape_held_to_title: a game started, then Escape pressed and held until the title shows.
escape_held_to_title() {
    e2e_start_a_game "$shot"
    xdotool mousemove 320 240 keydown Escape
    e2e_wait_until 10 e2e_on_title "$shot" || e2e_abort "no title screen within 10 s of Escape"
}

# released_then_escape_ends: Escape let go, the title stays; a new Escape ends the program.
released_then_escape_ends() {
    xdotool keyup Escape
    e2e_stays_on_title "$shot" 1 "$1: the title stays after Escape is released" || return
    e2e_escape_ends_game
}

# --- No window manager: the focus follows the pointer, which is over the window. ---
e2e_start_xvfb
e2e_start_on_title "$shot"
escape_held_to_title
e2e_x_request focus pointer-root || e2e_fail "the focus could not be moved to PointerRoot"
e2e_stays_on_title "$shot" 2 "PointerRoot: the title stays while Escape is held on"
e2e_x_request focus "$E2E_WINDOW" || e2e_fail "the focus could not be given back"
e2e_stays_on_title "$shot" 1 "the focus back: the title stays while Escape is held on"
released_then_escape_ends PointerRoot
kill "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null
E2E_XVFB_PID=""

# --- openbox: the focus goes to another window and comes back, again and again. ---
for tool in openbox wmctrl; do
    command -v "$tool" >/dev/null || e2e_abort "missing tool: $tool"
done
e2e_start_xvfb
mkdir -p "$E2E_TMP/home"
HOME="$E2E_TMP/home" openbox >"$E2E_TMP/openbox.log" 2>&1 &
e2e_wait_until 15 wmctrl -m >/dev/null 2>&1 ||
    e2e_abort "openbox did not start: $(tail -5 "$E2E_TMP/openbox.log")"
e2e_x_request window other &
other_pid=$!
other_shown() { other=$(xdotool search --name '^other$' 2>/dev/null | head -n 1) && [ -n "$other" ]; }
e2e_wait_until 10 other_shown || e2e_abort "no other window"
e2e_start_game "$E2E_GAME"
e2e_wait_window 20
e2e_find_offset || e2e_abort "the game's window has no place on the screen"
e2e_wait_title "$shot"
escape_held_to_title
for round in 1 2 3; do
    xdotool windowactivate --sync "$other" 2>/dev/null || e2e_fail "round $round: the other window took no focus"
    xdotool windowactivate --sync "$E2E_WINDOW" 2>/dev/null || e2e_fail "round $round: the game's window took no focus back"
    e2e_stays_on_title "$shot" 1 "openbox, round $round: the title stays while Escape is held on" || break
done
released_then_escape_ends openbox
kill "$other_pid" 2>/dev/null
e2e_finish

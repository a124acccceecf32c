#!/usr/bin/env bash
# Keys held as a person holds them, with the X server repeating them: Escape held for two
# seconds ends the game and the program stays on the title screen; Down held through a whole
# game, until a column overflows, does not start the next game. On the title screen a key
# pressed after it opened acts at once, and Escape there ends the program with code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
e2e_start_xvfb
shot="$E2E_TMP/shot.png"
e2e_start_on_title "$shot"

# --- Escape held in a game ends it; held on for two seconds more, it ends nothing else. ---
e2e_start_a_game "$shot"
xdotool mousemove 320 240 keydown Escape
e2e_wait_until 10 e2e_on_title "$shot" && e2e_pass "held Escape ends the game" ||
    e2e_fail "no title screen within 10 s of Escape"
e2e_stays_on_title "$shot" 2 "the title stays while Escape is held on"
xdotool keyup Escape
e2e_stays_on_title "$shot" 1 "the title stays after Escape is released"

# A key pressed now acts at once.
e2e_start_a_game "$shot"
e2e_pass "a new key on the title starts a game"

# --- Down held through a whole game: every piece drops into column 7 until one overflows. ---
xdotool mousemove 320 240 keydown Down
if e2e_wait_until 120 e2e_on_title "$shot"; then
    e2e_pass "the game with Down held ends on an overflow"
else
    xdotool keyup Down
    e2e_abort "no title screen within 120 s of Down held"
fi
e2e_stays_on_title "$shot" 2 "the title stays while Down is held on"
xdotool keyup Down
e2e_stays_on_title "$shot" 1 "the title stays after Down is released"

# --- Escape pressed on the title ends the program. ---
e2e_escape_ends_game
e2e_finish

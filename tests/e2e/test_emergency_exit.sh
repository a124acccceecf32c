#!/usr/bin/env bash
# Ctrl+Alt+End, Allegro's emergency exit, takes the same orderly way as the close button: on the
# title screen and while a piece falls, the program ends with exit code 0, nothing on stderr and
# no window left.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
e2e_start_xvfb
shot="$E2E_TMP/shot.png"

# three_fingers_and_check WHAT: Ctrl+Alt+End held as a person does, then an orderly end.
three_fingers_and_check() {
    xdotool mousemove 320 240 keydown Control_L keydown Alt_L keydown End
    sleep 0.1
    xdotool keyup End keyup Alt_L keyup Control_L
    e2e_check_exit 10 0 "" "$1" || return
    e2e_find_window && e2e_fail "$1: a Chromafall window is left: $E2E_WINDOW"
}

e2e_start_on_title "$shot"
three_fingers_and_check "Ctrl+Alt+End on the title screen"

e2e_start_on_title "$shot"
e2e_start_a_game "$shot"
three_fingers_and_check "Ctrl+Alt+End while the first piece falls"
e2e_finish

#!/usr/bin/env bash
# The window's close button, as a window manager sends it (WM_DELETE_WINDOW): on the title
# screen, while a piece falls, and while a landing resolves, the program ends in order with exit
# code 0, nothing on stderr and no window left.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
e2e_start_xvfb
shot="$E2E_TMP/shot.png"

# close_and_check WHAT: the close request, then an orderly end.
close_and_check() {
    e2e_close_window || e2e_fail "$1: the close request could not be sent"
    e2e_check_exit 10 0 "" "$1" || return
    e2e_find_window && e2e_fail "$1: a Chromafall window is left: $E2E_WINDOW"
}

e2e_start_on_title "$shot"
close_and_check "closed on the title screen"

e2e_start_on_title "$shot"
e2e_start_a_game "$shot"
close_and_check "closed while the first piece falls"

# Down held lands the first piece within about 1.5 s; the landing then resolves for at least
# 0.6 s. The request goes in just after the landing.
e2e_start_on_title "$shot"
e2e_start_a_game "$shot"
e2e_key Down 1.6
close_and_check "closed about when the piece lands"
e2e_finish

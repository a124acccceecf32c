#!/usr/bin/env bash
# The real program, started from another folder, opens its window on the title screen: the very
# dark green test frame, the first block image at (5, 5) and the six pale-blue test lines. Escape
# ends it with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
e2e_start_xvfb
e2e_start_game "$E2E_GAME"
e2e_wait_window 20
e2e_pass "window $E2E_WINDOW shown"

dark_green=$E2E_TITLE_GREEN
pale_blue="200 200 255"
shot="$E2E_TMP/title.png"
e2e_wait_title "$shot"

e2e_check_colour "$shot" "$dark_green" background "600 400" "320 300" "2 470" "630 2" "60 200"

# The block image of colour 1 at (5, 5), as the art generator drew it.
e2e_check_art "$shot" "$(e2e_object_picture block_1)" 5 5 "16 16" "0 0" "31 31" "8 24" "24 8"

# The six lines "prueba: %i" at x 100, y 32 + 15 i: each 8-pixel band holds pale-blue glyphs.
for i in 0 1 2 3 4 5; do
    y=$((32 + 15 * i))
    n=$(e2e_count_near "$shot" 100 "$y" 112 8 "$pale_blue" 10)
    if [ "$n" -ge 40 ]; then
        e2e_pass "line $i at y $y: $n pale-blue pixels"
    else
        e2e_fail "line $i at y $y: only $n pale-blue pixels"
    fi
done
# ... and nothing pale blue between or below them.
for band in "100 40 112 7" "100 115 112 40" "300 32 200 90"; do
    n=$(e2e_count_near "$shot" $band "$pale_blue" 10)
    [ "$n" -eq 0 ] && e2e_pass "no text in $band" || e2e_fail "$n pale-blue pixels in $band"
done

e2e_escape_ends_game
e2e_finish

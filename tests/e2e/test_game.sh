#!/usr/bin/env bash
# A game in the real window: a key on the title screen starts it and the composed playfield shows
# (panel frames, goal bars, the score panel's 0, the clock's start picture, the preview); Down
# lands the piece in column 7; Escape returns to the title screen; a second game played on until
# column 7 overflows returns there too; Escape on the title screen ends the program with code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
art="$E2E_BUILD/art"
[ -d "$art" ] || e2e_abort "no generated artwork in $art"
e2e_start_xvfb
e2e_start_game "$E2E_GAME"
e2e_wait_window 20

goal_red=$E2E_GOAL_RED
glyph_red="206 20 16"   # the digits of the score panel
panel_dark="16 20 16"   # the score panel's background
dash_yellow="255 255 132"
shot="$E2E_TMP/shot.png"

on_title() { e2e_on_title "$shot"; }
on_playfield() { e2e_on_playfield "$shot"; }

# art_matches OBJECT X Y AX AY: whether the screenshot's pixel (X+AX, Y+AY) is the pixel (AX, AY)
# of the generated picture of obj_OBJECT, drawn with its corner at (X, Y).
art_matches() {
    local picture x=$2 y=$3 ax=$4 ay=$5
    picture=$(e2e_object_picture "$1") || return 1
    e2e_near "$(e2e_pixel "$shot" $((x + ax)) $((y + ay)))" \
        "$(e2e_image_pixel "$picture" "$ax" "$ay")" 10
}

# The four block images, as the pixels (16,16) and (20,24) of each.
block_points=()
for colour in 1 2 3 4; do
    picture=$(e2e_object_picture block_$colour)
    block_points+=("$(e2e_image_pixel "$picture" 16 16)|$(e2e_image_pixel "$picture" 20 24)")
done

# block_at X Y: whether some block image stands with its corner at (X, Y) in the screenshot.
block_at() {
    local x=$1 y=$2 a b entry
    a=$(e2e_pixel "$shot" $((x + 16)) $((y + 16)))
    b=$(e2e_pixel "$shot" $((x + 20)) $((y + 24)))
    for entry in "${block_points[@]}"; do
        e2e_near "$a" "${entry%|*}" 10 && e2e_near "$b" "${entry#*|}" 10 && return 0
    done
    return 1
}

# check WHAT COMMAND...: one check, reported.
check() {
    local what=$1
    shift
    if "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}

e2e_wait_until 20 on_title || e2e_abort "no title screen"
e2e_pass "title screen shown"

# --- A key starts a game. ---
e2e_key space
e2e_wait_until 10 on_playfield || e2e_abort "no playfield after a key on the title screen"
e2e_pass "a key on the title screen starts a game"
check "left goal bar" e2e_near "$(e2e_pixel "$shot" 10 399)" "$goal_red" 10
check "right goal bar" e2e_near "$(e2e_pixel "$shot" 470 399)" "$goal_red" 10
check "no goal bar above or below" \
    test "$(e2e_count_near "$shot" 0 380 32 14 "$goal_red" 10)" -eq 0 -a \
    "$(e2e_count_near "$shot" 448 406 32 14 "$goal_red" 10)" -eq 0
for frame in "edge_across 512 272 16 8" "edge_across 576 320 16 8" "edge_down 496 288 8 16" \
    "edge_down 608 416 8 16" "edge_across 544 448 16 8" "edge_across 512 400 16 8"; do
    check "panel frame piece (object, x, y, ax, ay) $frame" art_matches $frame
done
check "the board well" art_matches board_well 0 0 300 300
check "the board well's rim" art_matches board_well 0 0 28 200
# The score panel at rest shows a single 0 in its last place.
n_last=$(e2e_count_near "$shot" 592 288 16 32 "$glyph_red" 30)
n_rest=$(e2e_count_near "$shot" 512 288 80 32 "$glyph_red" 30)
check "score panel shows its 0 ($n_last glyph pixels, $n_rest elsewhere)" \
    test "$n_last" -ge 20 -a "$n_rest" -eq 0
check "score panel background" e2e_near "$(e2e_pixel "$shot" 530 300)" "$panel_dark" 10
for point in "48 16" "10 10" "80 25" "3 3"; do
    check "clock at its start picture, pixel $point" art_matches clock_start 512 416 $point
done
for i in 1 2 3; do
    check "preview block $i" block_at 512 $((32 * i))
done
check "the counter lines" test "$(e2e_count_near "$shot" 1 12 48 28 "0 0 8" 6)" -ge 20

# --- Down lands the piece in column 7. ---
landed() {
    e2e_screenshot "$shot" || return 1
    block_at 224 416
}
xdotool mousemove 320 240 keydown Down
e2e_wait_until 3 landed
xdotool keyup Down
if e2e_wait_until 15 landed; then
    e2e_pass "the piece lands in column 7"
    levels=0
    for level in 1 2 3 4 5 6 7; do block_at 224 $((448 - 32 * level)) && levels=$level || break; done
    e2e_log "  column 7 shows $levels block(s) from the floor up"
    check "no block in columns 6 and 8" eval '! block_at 192 416 && ! block_at 256 416'
else
    e2e_fail "no block at the bottom of column 7"
fi

# --- Escape returns to the title screen, also when it comes while the landing resolves.
e2e_key Escape
e2e_wait_until 15 on_title || e2e_abort "Escape in a game did not return to the title screen"
e2e_pass "Escape in a game returns to the title screen"
e2e_game_running || e2e_abort "the program ended on Escape in a game"

# --- A second game, played on until column 7 overflows. Down is pressed in short pulses while
# the stack is low (the marker dashes still below level 3), then every piece falls by itself
# into column 7 until one no longer fits.
e2e_key space
e2e_wait_until 10 on_playfield || e2e_abort "no playfield for the second game"
stack_low() { test "$(e2e_count_near "$shot" 32 373 416 100 "$dash_yellow" 10)" -gt 0; }
deadline=$((SECONDS + 20))
while on_playfield && stack_low && [ "$SECONDS" -lt "$deadline" ]; do
    xdotool mousemove 320 240 keydown Down
    sleep 0.4
    xdotool keyup Down
done
if e2e_wait_until 120 on_title; then
    e2e_pass "an overflowing column ends the game and the title screen returns"
else
    e2e_fail "no title screen within 120 s of play"
fi
e2e_game_running || e2e_abort "the program ended when the game did"

# --- Escape on the title screen ends the program. ---
e2e_key Escape
if e2e_wait_exit 10; then
    check "Escape on the title screen exits with code 0 (got $E2E_GAME_STATUS)" \
        test "$E2E_GAME_STATUS" -eq 0
else
    e2e_fail "the program still runs 10 s after Escape"
fi
[ -s "$E2E_TMP/game.err" ] && e2e_fail "the program wrote to stderr: $(cat "$E2E_TMP/game.err")"
e2e_finish

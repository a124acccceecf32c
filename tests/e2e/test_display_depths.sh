#!/usr/bin/env bash
# The window's colours on X servers of every depth: 8 (a palette), 15, 16, 24 and 30 bits. The
# title screen and a game's playfield at 16 bits are the reference; every other depth shows the
# same pictures within what its pixels can hold: 15 bits within one step of 5 bits, 24 and 30
# bits within the 16-bit rounding, 8 bits within half a step of the palette's colour cube
# (nearest colours, never black). The window itself is shot, in its own colours (at 8 bits the
# screen's colour map is the window's only while it is installed).
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"

# Largest difference per channel, per depth, from the 16-bit reference.
declare -A tolerance=([15]=5 [24]=2 [30]=2 [8]=30)
# The title's text, whose numbers change from frame to frame, is left out: x 95..399, y 28..127.
text_box="95 28 400 128"
# Pixels of a playfield that no piece covers in the first seconds: a goal bar, the board's
# lower left, the background beside the panels, the score panel's frame.
playfield_pixels="10,399 40,440 470,200 600,330"

# window_shot FILE: the game's window as an image and as raw RGB (FILE.rgb). Given a window that
# has gone, import says so and then waits for a click on another, for ever: it is asked only
# while the game runs, and a window that goes while it reads fails the shot at the deadline.
window_shot() {
    e2e_game_running || return 1
    timeout 30 "$E2E_IMPORT" -window "$E2E_WINDOW" "$1" 2>/dev/null </dev/null || return 1
    "$E2E_CONVERT" "$1" -depth 8 "rgb:$1.rgb" 2>/dev/null
}

# differing FILE REFERENCE TOLERANCE: how many pixels outside the text box differ from the
# reference by more than TOLERANCE in a channel, and the largest difference seen.
differing() {
    paste -d' ' <(od -An -v -tu1 -w3 "$1.rgb") <(od -An -v -tu1 -w3 "$2.rgb") |
        awk -v t="$3" -v box="$text_box" '
            BEGIN { split(box, b, " ") }
            function off(a, c) { return a > c ? a - c : c - a }
            { x = (NR - 1) % 640; y = int((NR - 1) / 640)
              if (x >= b[1] && x < b[3] && y >= b[2] && y < b[4]) next
              d = off($1, $4); if (off($2, $5) > d) d = off($2, $5); if (off($3, $6) > d) d = off($3, $6)
              if (d > t) n++
              if (d > most) most = d }
            END { print n + 0, most + 0 }'
}

pixels_of() {
    local file=$1 p
    for p in $playfield_pixels; do
        printf '%s;' "$(e2e_pixel "$file" "${p%,*}" "${p#*,}")"
    done
}

# near_all "R G B;..." "R G B;..." TOLERANCE
near_all() {
    local a b i
    IFS=';' read -r -a a <<<"$1"
    IFS=';' read -r -a b <<<"$2"
    for i in "${!a[@]}"; do
        e2e_near "${a[$i]}" "${b[$i]}" "$3" || return 1
    done
}

# on_title FILE REFERENCE TOLERANCE: a window shot whose test frame's green matches.
on_title() {
    window_shot "$1" || return 1
    e2e_near "$(e2e_pixel "$1" 600 400)" "$(e2e_pixel "$2" 600 400)" "$3"
}

# title_matches FILE TOLERANCE: a window shot; whether it is the reference title within
# TOLERANCE. Leaves "COUNT LARGEST" of the last comparison in FILE.diff.
title_matches() {
    window_shot "$1" || return 1
    differing "$1" "$shots/16-title.png" "$2" >"$1.diff"
    [ "$(cut -d' ' -f1 "$1.diff")" -eq 0 ]
}

on_playfield() {
    window_shot "$1" || return 1
    near_all "$(pixels_of "$1")" "$(pixels_of "$2")" "$3"
}

# shoot_depth DEPTH TOLERANCE: the title and the playfield at DEPTH into $shots/DEPTH-*.png,
# each waited for until it matches the reference (none at 16: the known colours).
shoot_depth() {
    local depth=$1 tol=$2 title="$shots/$1-title.png" game="$shots/$1-game.png"
    E2E_TMP="$E2E_TMP/depth$depth"
    mkdir -p "$E2E_TMP"
    trap e2e_cleanup EXIT
    e2e_start_xvfb "$depth" 2>/dev/null
    e2e_start_game "$E2E_GAME"
    e2e_wait_window 20 2>/dev/null
    if [ "$depth" -eq 16 ]; then
        e2e_wait_until 20 eval 'window_shot "$title" && e2e_near "$(e2e_pixel "$title" 600 400)" "$E2E_TITLE_GREEN" 8' ||
            e2e_abort "depth 16: no title frame"
        sleep 0.5  # the test's lines settle to their widest numbers; they are left out anyway
        window_shot "$title"
    else
        e2e_wait_until 20 on_title "$title" "$shots/16-title.png" "$tol" ||
            e2e_abort "depth $depth: no title frame near the reference's: $(e2e_pixel "$title" 600 400)"
        # A shot can catch the window between two frames: the whole picture is awaited.
        e2e_wait_until 10 title_matches "$title" "$tol"
    fi
    e2e_key space
    if [ "$depth" -eq 16 ]; then
        e2e_wait_until 10 eval 'window_shot "$game" && e2e_near "$(e2e_pixel "$game" 10 399)" "$E2E_GOAL_RED" 10' ||
            e2e_abort "depth 16: no playfield"
    else
        e2e_wait_until 10 on_playfield "$game" "$shots/16-game.png" "$tol" ||
            e2e_abort "depth $depth: playfield pixels $(pixels_of "$game"), reference $(pixels_of "$shots/16-game.png")"
    fi
    e2e_signal_game TERM
    e2e_wait_exit 10
}

shots="$E2E_TMP/shots"
mkdir -p "$shots"
(shoot_depth 16 0) 2>"$E2E_TMP/16.log" || e2e_abort "depth 16: $(tail -3 "$E2E_TMP/16.log")"

pids=()
depths=(8 15 24 30)
for depth in "${depths[@]}"; do
    (shoot_depth "$depth" "${tolerance[$depth]}") 2>"$E2E_TMP/$depth.log" &
    pids+=($!)
done
for i in "${!pids[@]}"; do
    depth=${depths[$i]}
    if ! wait "${pids[$i]}"; then
        e2e_fail "depth $depth: $(tail -3 "$E2E_TMP/$depth.log")"
        continue
    fi
    read -r wrong most <"$shots/$depth-title.png.diff"
    if [ "$wrong" -eq 0 ]; then
        e2e_pass "depth $depth: the title screen as at 16 bits within ${tolerance[$depth]} per channel (at most $most), and the playfield's colours too"
    else
        e2e_fail "depth $depth: $wrong title pixels differ from the 16-bit picture by more than ${tolerance[$depth]}"
        [ -n "${E2E_SAVE_DIR:-}" ] && cp "$shots"/*.png "$E2E_SAVE_DIR/"
    fi
done
e2e_finish

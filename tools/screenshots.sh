#!/usr/bin/env bash
# Remakes the README's screenshots from the real program in a private Xvfb:
#   docs/screenshots/title.png  the title screen
#   docs/screenshots/clear.png  a game with a clear under way: bursts, popups, particles
# The game is seeded from the clock, so the script plays it (pieces slid and dropped with held
# keys) and grabs frames until one shows a clear in full swing, within a time limit.
#
# Usage: tools/screenshots.sh [program]   (default: build/chromafall; needs Xvfb, xdotool and
# ImageMagick, which tools/setup.sh --tests installs)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tests/e2e/lib.sh"
e2e_init "${1:-$here/build/chromafall}"
out="$here/docs/screenshots"
mkdir -p "$out"
limit=${SCREENSHOT_SECONDS:-180} # how long to play for a clear before giving up
warm_up=${SCREENSHOT_WARM_UP:-40} # play before frames count, so that the clock has moved on

shot="$E2E_TMP/shot.png"

# count_colour FILE "R G B" FUZZ%: pixels of the board area near the colour.
count_colour() {
    "$E2E_CONVERT" "$1" -crop 416x448+32+0 +repage -fuzz "$3%" -fill black +opaque "rgb(${2// /,})" \
        -fill white -opaque "rgb(${2// /,})" -format '%[fx:round(mean*w*h)]' info:
}

# The gems' own glints, blacked out of the board area: in every cell the upper-left glint and
# the rare gem's two others.
glints="$E2E_TMP/glints.png"
draw=""
for ((y = 0; y < 448; y += 32)); do
    for ((x = 0; x < 416; x += 32)); do
        draw+="rectangle $((x + 2)),$((y + 2)) $((x + 4)),$((y + 4)) "
        draw+="rectangle $((x + 27)),$((y + 27)) $((x + 29)),$((y + 29)) "
        draw+="point $((x + 16)),$((y + 2)) "
    done
done
"$E2E_CONVERT" -size 416x448 xc:white -fill black -draw "$draw" "$glints"

# count_sparks FILE: white pixels of the board area away from every burst (each burst's yellow
# ring widened to cover its white heart) and from the gems' glints: particles in flight and
# popups.
count_sparks() {
    "$E2E_CONVERT" "$1" -crop 416x448+32+0 +repage \
        \( -clone 0 -fuzz 8% -fill black +opaque "rgb(255,255,0)" -fill white -opaque "rgb(255,255,0)" \
        -morphology Dilate Disk:9 -negate \) \
        \( -clone 0 -fuzz 3% -fill black +opaque white -fill white -opaque white \) \
        -delete 0 -compose Multiply -composite "$glints" -compose Multiply -composite \
        -format '%[fx:round(mean*w*h)]' info:
}

e2e_start_xvfb
e2e_start_game "$E2E_GAME"
e2e_wait_window 20

# --- The title screen, once its test lines have settled. ---
e2e_wait_title "$shot"
sleep 2
e2e_screenshot "$shot" || e2e_abort "cannot take a screenshot"
cp "$shot" "$out/title.png"
e2e_log "wrote $out/title.png"

# --- A game: a background player slides each piece from the middle column to one column after
# another across the board (a column takes about 0.16 s of a held arrow) and drops it. Any key
# on the title screen starts the next game when one ends.
player() {
    local offsets=(0 -3 3 -6 6 -1 1 -4 4 -2 2 -5 5) i=0 n arrow
    while true; do
        n=${offsets[i % 13]}
        arrow=Right
        [ "$n" -lt 0 ] && arrow=Left && n=$((-n))
        xdotool mousemove 320 240 keydown "$arrow"
        sleep "$(awk -v n="$n" 'BEGIN { print 0.05 + n * 0.16 }')"
        xdotool keyup "$arrow" keydown Down
        sleep 1.6
        xdotool keyup Down
        i=$((i + 1))
    done
}
e2e_key space
e2e_wait_until 10 e2e_on_playfield "$shot" ||
    e2e_abort "no playfield after a key on the title screen"
player &
player_pid=$!
trap 's=$?; kill "$player_pid" 2>/dev/null; (exit $s); e2e_cleanup' EXIT

# Frames with bursts in view are weighed by their bursts and, above all, by the particles and
# popups around them; the best so far is kept, and a frame full of both ends the search.
best=-1
deadline=$((SECONDS + limit))
sleep "$warm_up"
frame=0
f="$E2E_TMP/frame.png"
while [ "$SECONDS" -lt "$deadline" ]; do
    frame=$((frame + 1))
    "$E2E_IMPORT" -window root "$f" 2>/dev/null || continue
    yellow=$(count_colour "$f" "255 255 0" 8)
    [ "$yellow" -ge 300 ] || continue
    sparks=$(count_sparks "$f")
    score=$(((yellow < 1500 ? yellow : 1500) + 2 * sparks))
    [ -n "${SCREENSHOT_DEBUG:-}" ] && e2e_log "frame $frame: burst yellow $yellow, sparks $sparks"
    if [ "$score" -gt "$best" ]; then
        best=$score
        cp "$f" "$E2E_TMP/best.png"
    fi
    [ "$yellow" -ge 700 ] && [ "$sparks" -ge 400 ] && break
done
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null
[ "$best" -ge 0 ] || e2e_abort "no clear seen in $limit s of play"
[ "$SECONDS" -lt "$deadline" ] || e2e_log "no frame in full swing within $limit s; keeping the best seen"
cp "$E2E_TMP/best.png" "$out/clear.png"
e2e_log "wrote $out/clear.png"

# The title picture is on screen only until the first title frame covers it, so it is shown as
# the generator drew it, on the title screen's yellow-green at (5, 5).
"$E2E_CONVERT" -size 640x480 "xc:rgb(128,255,0)" \
    \( "$E2E_BUILD/art/obj69.bmp" -transparent "rgb(255,0,255)" \) -geometry +5+5 -composite \
    -define png:exclude-chunks=date,time "$out/title-picture.png" &&
    e2e_log "wrote $out/title-picture.png"

# Escape ends the game (it is read while a piece falls), and Escape on the title screen quits.
for attempt in 1 2 3 4 5 6; do
    e2e_key Escape
    e2e_wait_exit 2 && break
done

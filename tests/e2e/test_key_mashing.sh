#!/usr/bin/env bash
# A minute of random keys in the real window, from the title screen through several games:
# slides, Up and Down held and released, letters, space, pairs of keys at once, and Escape (sent
# only while a game shows with every column low enough that no landing can end the game first,
# and then nothing until the title shows, since Escape on the title screen ends the program); a
# game that lasts past a fifth of the run is ended by dropping pieces straight down until one
# overflows. Then the close button. The program must not crash, must end with exit code 0, and
# its resident memory must stay within 1 MiB once the first game is over.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
e2e_start_xvfb
shot="$E2E_TMP/shot.png"
seconds=${E2E_MASH_SECONDS:-60}
letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)

now_us() { echo "${EPOCHREALTIME/./}"; }

# A pause of 0.00 to 0.MAX s.
pause() { sleep "0.$(printf '%02d' $((RANDOM % ($1 + 1))))"; }

tap() {
    xdotool keydown "$1"
    pause 12
    xdotool keyup "$1"
}

hold() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}

# The level-8 row of the board (y 192..223). While it shows nothing but the empty well, every
# column holds at most 7 blocks and the next landing fits whatever the piece.
band() { "$E2E_CONVERT" "$shot" -crop 416x32+32+192 +repage -depth 8 "rgb:$1"; }
columns_low() {
    band "$E2E_TMP/band.rgb" || return 1
    [ "$(cmp -l "$E2E_TMP/empty_band.rgb" "$E2E_TMP/band.rgb" 2>/dev/null | wc -l)" -le 30 ]
}

title_or_ended() { e2e_on_title "$shot" || ! e2e_game_running; }

game_keys() {
    local roll=$((RANDOM % 100))
    if [ $roll -lt 25 ]; then
        tap "$([ $((RANDOM % 2)) -eq 0 ] && echo Left || echo Right)"
    elif [ $roll -lt 40 ]; then
        xdotool keydown Down
        pause 60
        [ $((RANDOM % 2)) -eq 0 ] && tap Left
        pause 60
        xdotool keyup Down
    elif [ $roll -lt 52 ]; then
        hold Up "0.$((2 + RANDOM % 7))"
    elif [ $roll -lt 66 ]; then
        tap "${letters[RANDOM % 26]}"
    elif [ $roll -lt 72 ]; then
        tap space
    elif [ $roll -lt 80 ]; then
        xdotool keydown Left keydown Right
        pause 20
        xdotool keyup Right keyup Left
    elif [ $roll -lt 85 ]; then
        xdotool keydown Up keydown Down
        pause 40
        xdotool keyup Down keyup Up
    elif [ $roll -lt 95 ]; then
        if columns_low; then
            tap Escape
            escapes=$((escapes + 1))
            # The game ends once its landing has resolved, which takes a while after a clear.
            # Nothing more is sent until then: a second Escape that came after the title
            # opened would end the program.
            e2e_wait_until 30 title_or_ended ||
                e2e_fail "no title screen within 30 s of Escape in a game"
        fi
    else
        pause 20
    fi
}

title_keys() {
    case $((RANDOM % 4)) in
        0) tap space ;;
        1) tap "${letters[RANDOM % 26]}" ;;
        2) hold Down "0.$((1 + RANDOM % 9))" ;;
        3) tap "$([ $((RANDOM % 2)) -eq 0 ] && echo Left || echo Up)" ;;
    esac
}

e2e_start_on_title "$shot"
xdotool mousemove 320 240

state=title games=0 games_over=0 escapes=0 game_start=0
long_game_s=$((seconds / 5))
samples=() sample_log=""
start=$(now_us)
next_sample=$start
while [ $(($(now_us) - start)) -lt $((seconds * 1000000)) ]; do
    e2e_game_running || break
    if e2e_on_title "$shot"; then
        if [ "$state" = game ]; then
            games_over=$((games_over + 1))
            state=title
        fi
        title_keys
    elif e2e_on_playfield "$shot"; then
        if [ "$state" = title ]; then
            games=$((games + 1))
            state=game
            game_start=$(now_us)
            # The first picture of a game shows the empty well: the piece is still above it.
            [ -f "$E2E_TMP/empty_band.rgb" ] || band "$E2E_TMP/empty_band.rgb"
        fi
        # A game that has gone on for long is brought to its end: pieces dropped straight down
        # stack up in the middle column until one no longer fits.
        if [ $(($(now_us) - game_start)) -gt $((long_game_s * 1000000)) ]; then
            hold Down 0.8
        else
            game_keys
        fi
    fi
    if [ "$(now_us)" -ge "$next_sample" ]; then
        rss=$(e2e_rss_kb)
        t=$((($(now_us) - start) / 1000000))
        sample_log+="${t}s:${rss:-?}kB($state) "
        [ "$games_over" -ge 1 ] && [ -n "$rss" ] && samples+=("$rss")
        next_sample=$(($(now_us) + 2000000))
    fi
done

e2e_log "RSS samples: $sample_log"
e2e_log "$games games started, $games_over ended, $escapes Escape presses in games"
e2e_game_running || e2e_abort "the program ended during the mashing: status $(wait "$E2E_GAME_PID"; echo $?), stderr: $(cat "$E2E_TMP/game.err")"
e2e_pass "the program ran through $seconds s of random keys"
[ "$games" -ge 3 ] && e2e_pass "several games: $games" || e2e_fail "only $games game(s) started"

if [ "${#samples[@]}" -ge 5 ]; then
    low=$(printf '%s\n' "${samples[@]}" | sort -n | head -1)
    high=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1)
    if [ $((high - low)) -le 1024 ]; then
        e2e_pass "resident memory after the first game: ${#samples[@]} samples, $low..$high kB"
    else
        e2e_fail "resident memory after the first game grew: ${#samples[@]} samples, $low..$high kB"
    fi
else
    e2e_fail "only ${#samples[@]} memory samples after the first game"
fi

e2e_find_window || e2e_abort "no window to close"
e2e_close_window || e2e_fail "the close request could not be sent"
e2e_check_exit 10 0 "" "the close button after the mashing"
e2e_finish

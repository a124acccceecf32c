#!/usr/bin/env bash
# The program and its datafile copied into folders whose names hold letters beyond ASCII, started
# from another folder in a UTF-8 and in a plain locale: it finds "ku32.dat" beside itself, shows
# the title screen and ends on Escape; with the datafile missing, the message names the folder as
# it is spelt.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
[ -f "$E2E_BUILD/ku32.dat" ] || e2e_abort "no datafile beside $E2E_GAME"
e2e_start_xvfb

dark_green="8 24 0" # the title screen's test frame
shot="$E2E_TMP/title.png"
title_shown() {
    e2e_screenshot "$shot" || return 1
    e2e_near "$(e2e_pixel "$shot" 600 400)" "$dark_green" 8
}
title_or_exit() { title_shown || ! e2e_game_running; }

# plays_from FOLDER LOCALE: the title shows and Escape ends the program with code 0.
plays_from() {
    local folder=$1 locale=$2 what="'$(basename "$1")' in $2"
    LC_ALL=$locale e2e_start_game "$folder/chromafall"
    e2e_wait_until 20 title_or_exit
    if ! title_shown; then
        e2e_fail "$what: no title screen: $(cat "$E2E_TMP/game.err")"
        e2e_wait_exit 1 || e2e_signal_game TERM
        e2e_wait_exit 5
        return
    fi
    e2e_pass "$what: title screen shown"
    e2e_key Escape
    if e2e_wait_exit 10; then
        [ "$E2E_GAME_STATUS" -eq 0 ] && e2e_pass "$what: Escape ended it with code 0" ||
            e2e_fail "$what: exit code $E2E_GAME_STATUS: $(cat "$E2E_TMP/game.err")"
    else
        e2e_fail "$what: still running 10 s after Escape"
        e2e_signal_game TERM
        e2e_wait_exit 5
    fi
    [ -s "$E2E_TMP/game.err" ] && e2e_fail "$what: wrote to stderr: $(cat "$E2E_TMP/game.err")"
}

# names_missing FOLDER LOCALE: without the datafile, one line naming it, and exit code 1.
names_missing() {
    local folder=$1 locale=$2 what="'$(basename "$1")' in $2, no datafile"
    local expected="chromafall: $folder/ku32.dat: cannot open: No such file or directory"
    LC_ALL=$locale e2e_start_game "$folder/chromafall"
    if ! e2e_wait_exit 20; then
        e2e_fail "$what: still running after 20 s"
        e2e_signal_game TERM
        e2e_wait_exit 5
        return
    fi
    if [ "$E2E_GAME_STATUS" -eq 1 ] && [ "$(cat "$E2E_TMP/game.err")" = "$expected" ]; then
        e2e_pass "$what: said '$expected'"
    else
        e2e_fail "$what: exit code $E2E_GAME_STATUS and '$(cat "$E2E_TMP/game.err")', expected 1 and '$expected'"
    fi
}

for name in "ñ" "日本語" "Ünïcødé dir" "a#b"; do
    folder="$E2E_TMP/$name"
    mkdir -p "$folder"
    cp "$E2E_GAME" "$E2E_BUILD/ku32.dat" "$folder/"
    for locale in C.UTF-8 C; do
        plays_from "$folder" "$locale"
    done
    rm "$folder/ku32.dat"
    for locale in C.UTF-8 C; do
        names_missing "$folder" "$locale"
    done
done
e2e_finish

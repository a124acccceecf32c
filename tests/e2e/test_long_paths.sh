#!/usr/bin/env bash
# Folders as deep as Linux allows, named with letters beyond ASCII: the program finds ku32.dat
# beside itself by a path of 4000 bytes, and by one where its own path is 4095 bytes, the most
# PATH_MAX (4096 with the null) allows (Linux starts no program by a longer one); it shows the
# title and ends on Escape.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
[ -f "$E2E_BUILD/ku32.dat" ] || e2e_abort "no datafile beside $E2E_GAME"
e2e_start_xvfb

shot="$E2E_TMP/title.png"

# deep_names BYTES: the names of a chain of folders under $E2E_TMP whose path is BYTES long, one
# per line: names of 200 bytes ("ü" and "游" with ASCII), and a last one for what is left.
deep_names() {
    local LC_ALL=C # lengths in bytes
    local left=$(($1 - ${#E2E_TMP})) part="Spiele-ü-游戏-" name size
    while [ "$left" -gt 0 ]; do
        size=200
        [ "$left" -gt 256 ] || size=$((left - 1))
        name=""
        while [ $((${#name} + ${#part})) -le "$size" ]; do name+=$part; done
        while [ "${#name}" -lt "$size" ]; do name+=k; done
        printf '%s\n' "$name"
        left=$((left - 1 - size))
    done
}

# start_deep BYTES: the program and ku32.dat copied into a folder whose path is BYTES long, and
# the program started there as ./chromafall (a path that long cannot be named in one call).
start_deep() {
    local names
    mapfile -t names < <(deep_names "$1")
    (
        cd "$E2E_TMP" || exit 99
        for name in "${names[@]}"; do
            mkdir -p "$name" && cd "$name" || exit 99
        done
        cp "$E2E_GAME" chromafall && cp "$E2E_BUILD/ku32.dat" ku32.dat || exit 99
        exec ./chromafall </dev/null >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err"
    ) &
    E2E_GAME_PID=$!
}

# plays_deep BYTES: the title shows, and Escape ends the program with code 0.
plays_deep() {
    start_deep "$(($1 - 9))" # the folder, without "/ku32.dat"
    e2e_log "ku32.dat by a path of $1 bytes:"
    e2e_wait_window 20
    e2e_wait_title "$shot"
    e2e_escape_ends_game
}

plays_deep 4000
plays_deep 4093 # the program's own path: 4095 bytes

e2e_finish

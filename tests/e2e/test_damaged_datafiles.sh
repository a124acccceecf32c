#!/usr/bin/env bash
# A sample of damaged datafiles through the real program: header fields of a few objects set to
# extremes, cuts, and random bytes. Each run either shows its title screen and ends on Escape
# with code 0, or says what is wrong in one line on stderr and exits with code 1; none crashes or
# hangs.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
good="$E2E_BUILD/ku32.dat"
[ -f "$good" ] || e2e_abort "no datafile beside $E2E_GAME"
e2e_start_xvfb

folder="$E2E_TMP/game"
mkdir -p "$folder"
cp "$E2E_GAME" "$folder/chromafall"
size=$(stat -c %s "$good")
loaded=0 refused=0

# put_u32 OFFSET HEX: writes four bytes, given as 8 hex digits, into the copy.
put_u32() {
    local hex=$2 escaped="" i
    for i in 0 2 4 6; do escaped+="\\x${hex:i:2}"; done
    printf "$escaped" | dd of="$folder/ku32.dat" bs=1 seek="$1" conv=notrunc status=none
}

# The title screen's frame, drawn only once the datafile has passed its checks (the window opens
# before it is read), or the program's end.
shot="$E2E_TMP/shot.png"
title_or_exit() { e2e_on_title "$shot" || ! e2e_game_running; }

# try WHAT: runs the program beside the datafile now in the folder.
try() {
    local what=$1
    e2e_start_game "$folder/chromafall"
    if ! e2e_wait_until 30 title_or_exit; then
        e2e_fail "$what: neither the title screen nor an exit within 30 s"
        e2e_signal_game KILL
        e2e_wait_exit 5
        return
    fi
    if e2e_game_running; then
        e2e_key Escape
        if ! e2e_wait_exit 10; then
            e2e_fail "$what: the game still runs 10 s after Escape"
            e2e_signal_game TERM
            e2e_wait_exit 5
            return
        fi
        if [ "$E2E_GAME_STATUS" -eq 0 ]; then
            loaded=$((loaded + 1))
        else
            e2e_fail "$what: loaded, then exit code $E2E_GAME_STATUS: $(cat "$E2E_TMP/game.err")"
        fi
        return
    fi
    e2e_wait_exit 5
    local lines
    lines=$(wc -l <"$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" -eq 1 ] && [ "$lines" -eq 1 ] &&
        grep -q "^chromafall: $folder/ku32.dat: " "$E2E_TMP/game.err"; then
        refused=$((refused + 1))
    else
        e2e_fail "$what: exit code $E2E_GAME_STATUS, $lines lines: $(cat "$E2E_TMP/game.err")"
    fi
}

runs=0
for object in $(e2e_object board_well) $(e2e_object background_tile) $(e2e_object block_1) \
    $(e2e_object clock_end); do
    name=$(grep -obUa "OBJ$(printf %02d $object)_BMP" "$good" | head -n 1 | cut -d: -f1)
    for field in $((name - 12)) $((name - 4)) $((name + 9)) $((name + 13)) $((name + 17)); do
        for value in 00000000 7fffffff 80000000 ffffffff; do
            cp "$good" "$folder/ku32.dat"
            put_u32 "$field" "$value"
            try "object $object, field at $field = $value"
            runs=$((runs + 1))
        done
    done
done
RANDOM=7
for i in $(seq 1 10); do
    cut=$(((RANDOM * 32768 + RANDOM) % size))
    head -c "$cut" "$good" >"$folder/ku32.dat"
    try "cut at $cut"
    cp "$good" "$folder/ku32.dat"
    at=$(((RANDOM * 32768 + RANDOM) % (size - 4)))
    put_u32 "$at" "$(printf %04x%04x $RANDOM $RANDOM)"
    try "random bytes at $at"
    runs=$((runs + 2))
done
e2e_log "$runs damaged datafiles through the program: $loaded loaded, $refused refused"
[ $((loaded + refused)) -eq "$runs" ] && e2e_pass "every run loaded or was refused"
e2e_finish

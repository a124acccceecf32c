#!/usr/bin/env bash
# A copy of the program beside a missing, truncated, damaged or unreadable "ku32.dat": it says what is
# wrong in one line on stderr, naming the file's full path, and exits with code 1, leaving no
# window and no process behind.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
[ -f "$E2E_BUILD/ku32.dat" ] || e2e_abort "no datafile beside $E2E_GAME"
e2e_start_xvfb

# run_case NAME EXPECTED-PROBLEM SETUP...: a folder with the program and what SETUP leaves there.
run_case() {
    local name=$1 problem=$2
    shift 2
    local folder="$E2E_TMP/$name"
    mkdir -p "$folder"
    cp "$E2E_GAME" "$folder/chromafall"
    (cd "$folder" && "$@") || e2e_abort "$name: cannot set up the case"
    e2e_start_game "$folder/chromafall"
    if ! e2e_wait_exit 20; then
        e2e_fail "$name: the game still runs after 20 s"
        e2e_signal_game TERM
        return
    fi
    local expected="chromafall: $folder/ku32.dat: $problem"
    local lines
    lines=$(wc -l <"$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" -eq 1 ]; then
        e2e_pass "$name: exit code 1"
    else
        e2e_fail "$name: exit code $E2E_GAME_STATUS, expected 1"
    fi
    if [ "$lines" -eq 1 ] && [ "$(cat "$E2E_TMP/game.err")" = "$expected" ]; then
        e2e_pass "$name: said '$expected'"
    else
        e2e_fail "$name: stderr was '$(cat "$E2E_TMP/game.err")' ($lines lines), expected '$expected'"
    fi
    if e2e_find_window; then
        e2e_fail "$name: a Chromafall window is left: $E2E_WINDOW"
    else
        e2e_pass "$name: no window left"
    fi
}

no_file() { :; }
truncated_file() { head -c 20000 "$E2E_BUILD/ku32.dat" >ku32.dat; }
cut_in_last_object() { head -c $(($(stat -c %s "$E2E_BUILD/ku32.dat") - 100)) "$E2E_BUILD/ku32.dat" >ku32.dat; }
empty_file() { : >ku32.dat; }
folder_instead() { mkdir ku32.dat; }
fifo_instead() { mkfifo ku32.dat; }
end_marker_type() {
    # The type of object 5, a filler (the field after its name), becomes Allegro's end-of-list
    # marker.
    local name
    name=$(grep -obUa OBJ05_BMP "$E2E_BUILD/ku32.dat" | head -n 1 | cut -d: -f1)
    cp "$E2E_BUILD/ku32.dat" ku32.dat
    printf '\377\377\377\377' | dd of=ku32.dat bs=1 seek=$((name + 9)) conv=notrunc status=none
}

run_case missing "cannot open: No such file or directory" no_file
run_case truncated "truncated in object $(e2e_object board_well)" truncated_file
run_case cut-near-the-end "truncated in object $(($(e2e_object count) - 1))" cut_in_last_object
run_case empty "is empty" empty_file
run_case folder "is a directory, not a regular file" folder_instead
run_case fifo "is a FIFO, not a regular file" fifo_instead
run_case end-marker "object 5 has the end marker for its type" end_marker_type
e2e_finish

#!/usr/bin/env bash
# Started with its standard input, output or error closed, the program opens the closed one on
# /dev/null before anything else takes its number: with the datafile it plays (its descriptors
# 0 to 2 are open, the closed one on /dev/null, the X connection on none of them) and Escape
# ends it with code 0; without the datafile it refuses with exit code 1 at once, its one line on
# stderr when stderr is open, and never writes that line into the X connection or hangs.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
shot="$E2E_TMP/shot.png"
e2e_start_xvfb
# A copy of the program in a folder of its own, without the datafile.
mkdir -p "$E2E_TMP/nodata"
cp "$E2E_GAME" "$E2E_TMP/nodata/chromafall"

# start_closed FD PROGRAM: the program with descriptor FD closed (the others as usual).
start_closed() {
    local fd=$1 program=$2
    mkdir -p "$E2E_TMP/elsewhere"
    (
        cd "$E2E_TMP/elsewhere" || exit 1
        case $fd in
            0) exec "$program" <&- >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" ;;
            1) exec "$program" </dev/null >&- 2>"$E2E_TMP/game.err" ;;
            2) exec "$program" </dev/null >"$E2E_TMP/game.out" 2>&- ;;
        esac
    ) &
    E2E_GAME_PID=$!
    : >"$E2E_TMP/game.err"
}

for fd in 0 1 2; do
    # With the datafile: plays.
    start_closed "$fd" "$E2E_GAME"
    e2e_wait_window 20
    e2e_wait_title "$shot"
    target=$(readlink "/proc/$E2E_GAME_PID/fd/$fd")
    others=$(for n in 0 1 2; do readlink "/proc/$E2E_GAME_PID/fd/$n"; done | grep -c socket)
    if [ "$target" = /dev/null ] && [ "$others" -eq 0 ]; then
        e2e_pass "fd $fd closed: opened on /dev/null, no socket on 0 to 2"
    else
        e2e_fail "fd $fd closed: it is '$target', $others socket(s) on 0 to 2"
    fi
    e2e_escape_ends_game

    # Without it: one line and exit code 1.
    start_closed "$fd" "$E2E_TMP/nodata/chromafall"
    want="chromafall: $E2E_TMP/nodata/ku32.dat: cannot open: No such file or directory"
    [ "$fd" = 2 ] && want=""
    e2e_check_exit 20 1 "$want" "fd $fd closed, no datafile"
done
e2e_finish

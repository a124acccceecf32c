#!/usr/bin/env bash
# Every start-up failure is told in one true line of the program's own, with exit code 1:
# - an X authority (XAUTHORITY) that is not a regular file, a device that never ends, a FIFO
#   that no one writes, a folder, is refused without being read;
# - a cookie the X server refuses, or none where it wants one, is named in Xlib's words, folded
#   into the line, and none of Xlib's own lines reaches the terminal;
# - without /proc (where the game finds its folder and loads its datafile), the line says so.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
# cookie FILE: an X authority of one cookie of its own, for every display (the wild family, no
# display number), in the file format of libXau.
cookie() {
    {
        printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
        head -c 16 /dev/urandom
    } >"$1"
}

# An X server that wants the cookie of good.auth.
cookie "$E2E_TMP/good.auth"
cookie "$E2E_TMP/bad.auth"
: >"$E2E_TMP/empty.auth"
E2E_XVFB_ARGS=(-auth "$E2E_TMP/good.auth")
export XAUTHORITY="$E2E_TMP/good.auth"
e2e_start_xvfb
mkfifo "$E2E_TMP/fifo"
mkdir "$E2E_TMP/folder"

# refuses AUTHORITY PATTERN WHAT: with XAUTHORITY=AUTHORITY the program ends with code 1 and one
# line on stderr that matches the shell pattern PATTERN.
refuses() {
    local authority=$1 pattern=$2 what=$3 err
    XAUTHORITY=$authority e2e_start_game "$E2E_GAME"
    if ! e2e_wait_exit 20; then
        e2e_fail "$what: the program still runs 20 s later"
        return
    fi
    err=$(cat "$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" -eq 1 ] && [ "$(wc -l <"$E2E_TMP/game.err")" -eq 1 ] &&
        [[ $err == $pattern ]]; then
        e2e_pass "$what: '$err'"
    else
        e2e_fail "$what: exit code $E2E_GAME_STATUS, stderr '$err'"
    fi
}

for device in /dev/zero /dev/urandom; do
    refuses "$device" "chromafall: cannot start: the X authority $device is a character device, not a regular file" \
        "XAUTHORITY=$device"
done
refuses "$E2E_TMP/fifo" "chromafall: cannot start: the X authority $E2E_TMP/fifo is a FIFO, not a regular file" \
    "XAUTHORITY names a FIFO"
refuses "$E2E_TMP/folder" "chromafall: cannot start: the X authority $E2E_TMP/folder is a directory, not a regular file" \
    "XAUTHORITY names a folder"
refuses "$E2E_TMP/bad.auth" "chromafall: cannot start Allegro: cannot connect to the display $DISPLAY: *MIT-MAGIC-COOKIE-1*" \
    "a cookie the server refuses"
refuses "$E2E_TMP/empty.auth" "chromafall: cannot start Allegro: cannot connect to the display $DISPLAY: Authorization required*" \
    "no cookie where the server wants one"

# The right cookie plays.
XAUTHORITY="$E2E_TMP/good.auth" e2e_start_on_title "$E2E_TMP/shot.png"
e2e_escape_ends_game

# Without /proc: a mount namespace of its own, with an empty folder over /proc.
no_proc=(sh -c 'mount -t tmpfs none /proc && exec "$0"')
if unshare --mount true 2>/dev/null; then
    E2E_PREFIX=(unshare --mount "${no_proc[@]}")
elif unshare --map-root-user --mount true 2>/dev/null; then
    E2E_PREFIX=(unshare --map-root-user --mount "${no_proc[@]}")
else
    e2e_log "skipped: no mount namespace of its own here, /proc stays"
fi
if [ ${#E2E_PREFIX[@]} -gt 0 ]; then
    refuses "$XAUTHORITY" "chromafall: cannot start: the game needs /proc *" "without /proc"
fi
e2e_finish

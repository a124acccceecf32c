#!/usr/bin/env bash
# The frame memory the game shares with the X server never outlives the game, however it ends:
# killed by SIGKILL on the title and in a game, with its X server killed, by the stop deadline
# (SIGTERM while the server is stopped), and by Escape. While the game runs its segments are
# already marked for removal ("dest" in ipcs); once it has ended and the server has let go,
# none of them is left.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
shot="$E2E_TMP/shot.png"
command -v ipcs >/dev/null || e2e_abort "missing tool: ipcs"

# The ids of the shared memory segments the game made: those of its process id that were not
# there before it started (a segment left by an older process of the same id is not its own).
game_segments() {
    ipcs -m -p | awk -v pid="$E2E_GAME_PID" 'NR == FNR { old[$1] = 1; next }
        $3 == pid && !($1 in old) { print $1 }' "$E2E_TMP/segments-before" -
}
has_segments() { [ -n "$(game_segments)" ]; }

# Whether every segment of the list is marked for removal.
all_marked() {
    local id
    for id in $1; do
        ipcs -m | awk -v id="$id" '$2 == id && /dest/ { found = 1 } END { exit !found }' || return 1
    done
}

# None of the segments of the list is left.
none_left() {
    local id
    for id in $1; do
        ipcs -m | awk -v id="$id" '$2 == id { found = 1 } END { exit !found }' && return 1
    done
    return 0
}

# run_case HOW: the game on the title (in a game for the *-game cases), ended that way.
run_case() {
    local how=$1 segments
    e2e_start_xvfb
    ipcs -m -p | awk '{ print $1 }' >"$E2E_TMP/segments-before"
    e2e_start_on_title "$shot"
    case $how in *-game) e2e_start_a_game "$shot" ;; esac
    if ! e2e_wait_until 10 has_segments; then
        # (A machine at its limit of segments, kernel.shmmni, gives the game none.)
        e2e_fail "$how: the game shares no memory with the server"
        e2e_signal_game KILL
        e2e_wait_exit 10
    fi
    segments=$(game_segments)
    if [ -z "$segments" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
        E2E_XVFB_PID=""
        return
    fi
    all_marked "$segments" && e2e_pass "$how: segment(s) $segments marked for removal while running" ||
        e2e_fail "$how: not every segment is marked for removal: $(ipcs -m | grep -wF "$segments")"
    case $how in
        sigkill-title | sigkill-game) e2e_signal_game KILL ;;
        server-killed) kill -KILL "$E2E_XVFB_PID" ;;
        stop-deadline)
            kill -STOP "$E2E_XVFB_PID"
            e2e_signal_game TERM
            ;;
        escape) e2e_key Escape ;;
    esac
    e2e_wait_exit 15 || e2e_fail "$how: the program still runs 15 s later"
    [ "$how" = stop-deadline ] && kill -CONT "$E2E_XVFB_PID"
    if e2e_wait_until 10 none_left "$segments"; then
        e2e_pass "$how: no segment left (exit status $E2E_GAME_STATUS)"
    else
        e2e_fail "$how: left behind: $(ipcs -m | grep -wF "$segments")"
    fi
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=""
}

for how in sigkill-title sigkill-game server-killed stop-deadline escape; do
    run_case "$how"
done
e2e_finish

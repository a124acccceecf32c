#!/usr/bin/env bash
# The title asleep while its window cannot be seen: with the window unmapped (as a window manager
# does when it iconifies one; none runs here, so the test asks for it itself) the title's main
# thread uses next to no CPU time, where drawing frames as fast as it can keeps a core busy;
# mapped again, the title's test frame is drawn again, keys act, and Escape ends the program
# with code 0. How busy the rest of the machine is only lowers what the thread gets.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
shot="$E2E_TMP/shot.png"
hz=$(getconf CLK_TCK)
e2e_start_xvfb
e2e_start_on_title "$shot"

# The main thread's CPU time so far, in clock ticks.
main_cpu() { awk '{ print $14 + $15 }' "/proc/$E2E_GAME_PID/task/$E2E_GAME_PID/stat"; }
map_state() { xwininfo -id "$E2E_WINDOW" 2>/dev/null | awk '/Map State:/ { print $3 }'; }
unmapped() { [ "$(map_state)" = IsUnMapped ]; }

# cpu_share SECONDS: the main thread's share of one core over that many seconds, in per cent.
cpu_share() {
    local c0 c1 t0 t1
    c0=$(main_cpu)
    t0=${EPOCHREALTIME/./}
    sleep "$1"
    c1=$(main_cpu)
    t1=${EPOCHREALTIME/./}
    echo $(((c1 - c0) * 100 * 1000000 / hz / (t1 - t0)))
}

shown=$(cpu_share 1)
xdotool windowunmap "$E2E_WINDOW"
e2e_wait_until 10 unmapped || e2e_abort "the window stays $(map_state)"
hidden=$(cpu_share 2)
if [ "$hidden" -lt 10 ]; then
    e2e_pass "hidden, the title uses $hidden% of a core (shown: $shown%)"
else
    e2e_fail "hidden, the title still uses $hidden% of a core (shown: $shown%)"
fi
e2e_game_running || e2e_abort "the program ended while hidden: $(cat "$E2E_TMP/game.err")"

# Shown again: the title frame comes back (the window's picture is black until it is drawn).
xdotool windowmap "$E2E_WINDOW"
e2e_wait_until 10 e2e_window_shown || e2e_abort "the window stays $(map_state)"
e2e_wait_until 10 e2e_on_title "$shot" && e2e_pass "shown again, the title frame is drawn" ||
    e2e_fail "no title frame after the window came back"
e2e_escape_ends_game
e2e_finish

#!/usr/bin/env bash
# One side-by-side run in a real window: the bench build of the game and the bare program, one
# after the other on the same X server and the same cores. Prints "key value" lines:
#   game_title_pps   median title passes per second of the game
#   bare_title_pps   the same for the bare loop that clears a frame and copies it
#   game_cpu bare_cpu  CPU seconds per second of play (the game scripted, the bare presenter)
#   game_clear_cpu   the same over the first seconds of play: the full board's clear and its
#                    particles and popups
#   game_play_cpu    the same over the rest: ordinary play
#   game_hwm bare_hwm  peak resident memory in kB
#   dropped          steps that drew no frame during the game's window, full-board clear included
#   dropped_clear dropped_play  the same over each part
#   game_wakeups bare_wakeups  wake-ups per second of play (context switches of every thread)
#   bare_hidden_* floor_*  the bare presenter with its window unmapped, and the floor (a
#                    hand-made XShm presenter of the changed area, Linux): wakeups and cpu, in
#                    play and hidden
#   shm_* noshm_*    title_pps, cpu and server_cpu (the X server's, when XVFB_PID names it) of the
#                    game on the system's own file, with shared memory and without (Linux, when
#                    XVFB_SCREEN gives the screen: a second server of that screen without the
#                    shared-memory extension, where frames go through the connection)
# Usage: bench/window_run.sh BUILD_DIR PLAY_SECONDS TITLE_SECONDS
# DISPLAY must name the X server; CORES (e.g. "2,3") the cores everything is pinned to.
# For programs of another system (tools/windows/bench.sh): BENCH_RUN is the command that runs
# them (wine), BENCH_EXE the programs' suffix (.exe), BENCH_SERVER_PID a process that works for
# them (wineserver), whose CPU counts in theirs.
set -euo pipefail
build=$(realpath "$1")
play_s=$2
title_s=$3
cores=${CORES:?}
hz=$(getconf CLK_TCK)
tmp=$(mktemp -d /tmp/chromafall-bench-XXXXXX)
pid=""
# The measured programs are killed outright: Allegro's own handler of a polite signal can hang
# when it comes while a copy to the window is under way.
# Killed so, a program on Allegro's own shared memory (the bare one, the bench's game) leaves its
# segment behind: what it made (ipcs names each segment's creator) is removed after it.
stop() {
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        ipcs -m -p | awk -v p="$pid" '$3 == p { print $1 }' | while read -r id; do
            ipcrm -m "$id" 2>/dev/null || true
        done
    fi
    pid=""
}
# The server of the run without shared memory (bench/window_stats.sh), in this run's folder.
runs=$tmp
. "$(dirname "${BASH_SOURCE[0]}")/window_stats.sh"
trap 'stop; stop_xvfb; rm -rf "$tmp"' EXIT

now_ns() { date +%s%N; }

run=${BENCH_RUN:-}
exe=${BENCH_EXE:-}
server=${BENCH_SERVER_PID:-}
# Of the play window, the first part is the full board's clear.
if [ "$play_s" -ge 10 ]; then clear_s=5; else clear_s=$((play_s / 2)); fi

# cpu_s PID: user + system CPU seconds of the process so far, every thread counted (with the
# server's, when there is one).
cpu_s() { awk -v hz="$hz" '{ t += $14 + $15 } END { printf "%.3f", t / hz }' "/proc/$1/stat" ${server:+"/proc/$server/stat"}; }

hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# switches PID: the voluntary and involuntary context switches of every thread of the process so
# far: each one a wake-up.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches:/ { n += $2 } END { print n + 0 }'; }

# sample PID SECONDS: "WAKEUPS CPU" per second of the process over that many seconds.
sample() {
    local w0 w1 c0 c1 t0 t1
    w0=$(switches "$1")
    c0=$(cpu_s "$1")
    t0=$(now_ns)
    sleep "$2"
    w1=$(switches "$1")
    c1=$(cpu_s "$1")
    t1=$(now_ns)
    awk -v w=$((w1 - w0)) -v a="$c0" -v b="$c1" -v t=$((t1 - t0)) \
        'BEGIN { printf "%.1f %.4f", w / (t / 1e9), (b - a) / (t / 1e9) }'
}

# window_of NAME: the id of the 640-wide top-level window of that name.
window_of() {
    xdotool search --name "^$1\$" 2>/dev/null | while read -r id; do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Width: 640' && echo "$id"; done | head -n 1
}

# hidden_sample NAME PID SECONDS: "WAKEUPS CPU" per second while the window NAME is unmapped (as a
# desktop does when it iconifies one); mapped again after.
hidden_sample() {
    local id
    id=$(window_of "$1")
    [ -n "$id" ] || {
        echo "window_run: no window '$1'" >&2
        exit 1
    }
    xdotool windowunmap --sync "$id"
    sleep 0.5 # the program takes in that it is hidden
    sample "$2" "$3"
    xdotool windowmap --sync "$id"
    sleep 0.5
}

# lines_matching FILE PATTERN: how many lines of FILE match; 0 while FILE is not there yet.
lines_matching() {
    local n
    n=$(grep -c -- "$2" "$1" 2>/dev/null) || true
    echo "${n:-0}"
}

# wait_for SECONDS FILE PATTERN [COUNT]: until FILE holds COUNT lines matching PATTERN.
wait_for() {
    local deadline=$(($(date +%s) + $1))
    while [ "$(lines_matching "$2" "$3")" -lt "${4:-1}" ]; do
        if [ "$(date +%s)" -ge "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "window_run: no '$3' from the program within $1 s:" >&2
            cat "$2" "$2.err" >&2 2>/dev/null || true
            exit 1
        fi
        sleep 0.05
    done
}

# median of the numbers on stdin.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# title_rate FILE: the median of the title's per-second counts, the first (partial) one skipped.
title_rate() {
    wait_for 30 "$1" '^title_passes:' $((title_s + 1))
    tr -d '\r' <"$1" | grep '^title_passes:' | sed -n "2,$((title_s + 1))p" | awk '{ print $2 }' | median
}

start() {
    local out=$1
    shift
    (cd "$tmp" && exec taskset -c "$cores" $run "$@" </dev/null >"$out" 2>"$out.err") &
    pid=$!
}

hold() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}

# The player of the game's window: Down until the piece lands on the full board, then wait
# through the clear and its effects until CLEAR_END.
play_clear() {
    hold Down 1.2
    while [ "$(now_ns)" -lt "$1" ]; do sleep 0.1; done
}

# Then now and then a slide or a colour cycle, pieces spread over the board so that none
# overflows in time, until END.
play() {
    local end=$1 i=0
    while [ "$(now_ns)" -lt "$end" ]; do
        case $((i % 4)) in
            0) hold Left 0.3 ;;
            1) hold Up 0.1 ;;
            2) hold Right 0.5 ;;
            3) hold Up 0.1 ;;
        esac
        i=$((i + 1))
        sleep 0.8
    done
}

# (A Windows program's lines end in CR LF.)
frames_line() { tr -d '\r' <"$1" | grep '^frames:' | tail -n 1 | awk '{ print $3, $4 }'; }

# The game: its title, then a scripted game that starts on a full board.
# rate A B T0 T1: CPU seconds per second between two samples.
rate() { awk -v a="$1" -v b="$2" -v t=$(($4 - $3)) 'BEGIN { printf "%.4f", (b - a) / (t / 1e9) }'; }

start "$tmp/game.out" "$build/chromafall_bench$exe"
game=$pid
rate=$(title_rate "$tmp/game.out")
echo "game_title_pps $rate"
# The pointer over the game's window, which has the keyboard then.
window=$(xdotool search --name '^Chromafall$' 2>/dev/null | while read -r id; do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Width: 640' && echo "$id"; done | head -n 1)
if [ -n "$window" ]; then xdotool mousemove --window "$window" 320 240; else xdotool mousemove 320 240; fi
hold space 0.1
wait_for 10 "$tmp/game.out" '^playing'
read -r d0 r0 _ <<<"$(frames_line "$tmp/game.out") 0 0"
c0=$(cpu_s "$game")
w0=$(switches "$game")
t0=$(now_ns)
play_clear $((t0 + clear_s * 1000000000))
cc=$(cpu_s "$game")
tc=$(now_ns)
read -r dc rc _ <<<"$(frames_line "$tmp/game.out") 0 0"
play $((t0 + play_s * 1000000000))
c1=$(cpu_s "$game")
w1=$(switches "$game")
t1=$(now_ns)
read -r d1 r1 _ <<<"$(frames_line "$tmp/game.out") 0 0"
echo "game_cpu $(rate "$c0" "$c1" "$t0" "$t1")"
echo "game_wakeups $(rate 0 "$((w1 - w0))" "$t0" "$t1")"
echo "game_clear_cpu $(rate "$c0" "$cc" "$t0" "$tc")"
echo "game_play_cpu $(rate "$cc" "$c1" "$tc" "$t1")"
echo "game_hwm $(hwm_kb "$game")"
echo "dropped $(((r1 - r0) - (d1 - d0)))"
echo "dropped_clear $(((rc - r0) - (dc - d0)))"
echo "dropped_play $(((r1 - rc) - (d1 - dc)))"
kill -0 "$game" || {
    echo "window_run: the game ended during the run" >&2
    exit 1
}
stop

# The bare presenter over as long a window.
start "$tmp/bare.out" "$build/bench/bare_window$exe" present
bare=$pid
wait_for 10 "$tmp/bare.out" '^playing'
c0=$(cpu_s "$bare")
w0=$(switches "$bare")
t0=$(now_ns)
sleep "$play_s"
c1=$(cpu_s "$bare")
w1=$(switches "$bare")
t1=$(now_ns)
echo "bare_cpu $(rate "$c0" "$c1" "$t0" "$t1")"
echo "bare_wakeups $(rate 0 "$((w1 - w0))" "$t0" "$t1")"
echo "bare_hwm $(hwm_kb "$bare")"
if [ -z "$run" ]; then
    read -r w c <<<"$(hidden_sample bare_window "$bare" "$title_s")"
    echo "bare_hidden_wakeups $w"
    echo "bare_hidden_cpu $c"
fi
stop

# The floor: the hand-made presenter on Xlib and MIT-SHM (Linux only).
if [ -z "$run" ] && [ -x "$build/bench/xshm_floor" ]; then
    start "$tmp/floor.out" "$build/bench/xshm_floor"
    floor=$pid
    wait_for 10 "$tmp/floor.out" '^playing'
    read -r w c <<<"$(sample "$floor" "$play_s")"
    echo "floor_wakeups $w"
    echo "floor_cpu $c"
    read -r w c <<<"$(hidden_sample xshm_floor "$floor" "$title_s")"
    echo "floor_hidden_wakeups $w"
    echo "floor_hidden_cpu $c"
    stop
fi

# The bare title loop.
start "$tmp/bare_title.out" "$build/bench/bare_window$exe" title
rate=$(title_rate "$tmp/bare_title.out")
echo "bare_title_pps $rate"
stop

# Without shared memory: the game on this system's own file (the null system leaves X errors to
# Xlib) on a second server of the same screen without the shared-memory extension, so every
# frame goes through the connection; and the same program with shared memory beside it, on the
# run's own server. Only on Linux. Prints shm_* and noshm_*: title_pps, cpu (the program's CPU
# seconds per second of ordinary play, after the full board's clear) and, when XVFB_PID names the
# X server, server_cpu (the server's). With shared memory the run also gives the wake-ups per
# second of the title shown, of the title hidden (with its CPU) and of play, and whose background
# manager served the window (shm_own_manager 1: the game's own; 0: Allegro's, which a library
# linked to keep its own uses).
# system_run NAME
system_run() {
    local name=$1 game s0=0 s1=0 w c w0 w1
    start "$tmp/$name.out" "$build/chromafall_bench_system"
    game=$pid
    echo "${name}_title_pps $(title_rate "$tmp/$name.out")"
    if [ "$name" = shm ]; then
        read -r w c <<<"$(sample "$game" "$title_s")"
        echo "shm_title_wakeups $w"
        read -r w c <<<"$(hidden_sample Chromafall "$game" "$title_s")"
        echo "shm_hidden_wakeups $w"
        echo "shm_hidden_cpu $c"
    fi
    xdotool mousemove 320 240
    hold space 0.1
    wait_for 10 "$tmp/$name.out" '^playing'
    if [ "$name" = shm ]; then
        grep -q "^background_manager: the game's" "$tmp/$name.out" && echo "shm_own_manager 1" ||
            echo "shm_own_manager 0"
    fi
    # The full board's clear first, then ordinary play, measured.
    t0=$(now_ns)
    play_clear $((t0 + clear_s * 1000000000))
    c0=$(cpu_s "$game")
    w0=$(switches "$game")
    [ -n "${XVFB_PID:-}" ] && s0=$(cpu_s "$XVFB_PID")
    t0=$(now_ns)
    play $((t0 + (play_s - clear_s) * 1000000000))
    c1=$(cpu_s "$game")
    w1=$(switches "$game")
    [ -n "${XVFB_PID:-}" ] && s1=$(cpu_s "$XVFB_PID")
    t1=$(now_ns)
    echo "${name}_cpu $(rate "$c0" "$c1" "$t0" "$t1")"
    [ "$name" = shm ] && echo "shm_wakeups $(rate 0 "$((w1 - w0))" "$t0" "$t1")"
    [ -n "${XVFB_PID:-}" ] && echo "${name}_server_cpu $(rate "$s0" "$s1" "$t0" "$t1")"
    stop
}
if [ -z "$run" ] && [ -x "$build/chromafall_bench_system" ] && [ -n "${XVFB_SCREEN:-}" ]; then
    system_run shm
    shared_display=$DISPLAY
    start_xvfb "$XVFB_SCREEN" -extension MIT-SHM
    XVFB_PID=$xvfb system_run noshm
    stop_xvfb
    export DISPLAY=$shared_display
fi

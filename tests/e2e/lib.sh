# Kept for tools/windows/test.sh, which still sources it (with wm_delete.cpp beside it); the
# end-to-end tests of the Linux build are pytest files on harness.py.
# Shared helpers for the real-window tests: a private Xvfb, the game in it, screenshots, pixel
# colours, held keys, and waits with deadlines. Source it from a test script:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"          # the path of the built program
#   e2e_start_xvfb
#   e2e_start_game "$E2E_GAME" ; e2e_wait_window ...
#
# Everything started here is stopped by the EXIT trap, whatever way the script ends.
#
# The tests run side by side (CTest runs them in parallel), so each keeps everything to itself:
# - its X server: e2e_start_xvfb, which lets Xvfb pick a free display; never a fixed :N;
# - its files: all of them under $E2E_TMP (made fresh by e2e_init, removed at the end), none
#   in the build folder ($E2E_BUILD is read only), the source tree, $HOME or a fixed /tmp name
#   (cmake --install and cpack write CMake's install_manifest.txt there whatever they are
#   told: nothing reads it);
# - its processes: started through e2e_start_game (or, for helpers, waited for or killed by
#   the script), found by their pid, never by name; no fixed port.
# A script that runs many cases may share them among a few workers, each with a subfolder of
# $E2E_TMP and an X server of its own (test_signals.sh). Waits poll with a deadline
# (e2e_wait_until) that holds on a loaded machine too; never sleep, then check.

set -u

E2E_TMP=""
E2E_XVFB_PID=""
E2E_GAME_PID=""
E2E_WINDOW=""
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# Where the game's window stands on the screen: (0, 0) without a window manager; a test under
# one sets them (e2e_find_offset).
E2E_OFFSET_X=0
E2E_OFFSET_Y=0
E2E_XVFB_ARGS=()  # further options of Xvfb (e2e_start_xvfb)
E2E_PREFIX=()  # words e2e_start_game puts before the program (unshare and its options)

# The real ImageMagick, not a stand-in that may come first on PATH.
if [ -x /usr/bin/convert ]; then E2E_CONVERT=/usr/bin/convert; else E2E_CONVERT=convert; fi
if [ -x /usr/bin/import ]; then E2E_IMPORT=/usr/bin/import; else E2E_IMPORT=import; fi

e2e_cleanup() {
    local status=$?
    if e2e_signal_game KILL 2>/dev/null; then wait "$E2E_GAME_PID" 2>/dev/null; fi
    if [ -n "$E2E_XVFB_PID" ] && e2e_running_job "$E2E_XVFB_PID"; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
    fi
    if [ -n "$E2E_TMP" ] && [ -d "$E2E_TMP" ]; then
        if [ "$status" -ne 0 ] && [ -n "${E2E_KEEP_ON_FAILURE:-}" ]; then
            e2e_log "kept $E2E_TMP"
        else
            rm -rf "$E2E_TMP"
        fi
    fi
    exit "$status"
}

# e2e_init PROGRAM [WM_DELETE [X_REQUEST]]: checks the tools and the program, makes the scratch
# folder, sets the trap. WM_DELETE is the helper that sends a window the close request
# (e2e_close_window), X_REQUEST the one that makes other requests (e2e_x_request).
e2e_init() {
    local program=${1:-}
    E2E_WM_DELETE=${2:-}
    E2E_X_REQUEST=${3:-}
    [ -n "$program" ] || e2e_abort "usage: $0 <path of the chromafall program>"
    for tool in Xvfb xdotool xwininfo "$E2E_CONVERT" "$E2E_IMPORT"; do
        command -v "$tool" >/dev/null || e2e_abort "missing tool: $tool"
    done
    E2E_GAME=$(realpath "$program") || e2e_abort "no program at $program"
    [ -x "$E2E_GAME" ] || e2e_abort "not an executable: $E2E_GAME"
    E2E_BUILD=$(dirname "$E2E_GAME")
    E2E_TMP=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/chromafall-e2e-XXXXXX")")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
}

# e2e_wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails when
# SECONDS (whole seconds) have passed first.
e2e_wait_until() {
    local seconds=$1
    shift
    local deadline=$((${EPOCHREALTIME/./} + seconds * 1000000))
    while true; do
        "$@" && return 0
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# e2e_start_xvfb [DEPTH [WxH]]: an X server of DEPTH bits (24) and that size (640x480) on a display
# it picks itself, with the further options of E2E_XVFB_ARGS; sets DISPLAY.
e2e_start_xvfb() {
    local fifo="$E2E_TMP/displayfd" depth=${1:-24} size=${2:-640x480}
    : >"$fifo"
    Xvfb -displayfd 3 -screen 0 "${size}x$depth" -nolisten tcp -noreset \
        ${E2E_XVFB_ARGS[@]+"${E2E_XVFB_ARGS[@]}"} 3>"$fifo" \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait_until 15 grep -q '[0-9]' "$fifo" ||
        e2e_abort "Xvfb did not start: $(tail -5 "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$(tr -dc '0-9' <"$fifo")"
    e2e_wait_until 10 xwininfo -root >/dev/null 2>&1 || e2e_abort "Xvfb on $DISPLAY does not answer"
    e2e_log "Xvfb on $DISPLAY"
}

# e2e_start_game PROGRAM [FOLDER]: starts PROGRAM from FOLDER (default: a fresh folder of its
# own, so nothing is found through the working directory). Its output goes to game.out/game.err.
e2e_start_game() {
    local program=$1 folder=${2:-}
    if [ -z "$folder" ]; then
        folder="$E2E_TMP/elsewhere"
        mkdir -p "$folder"
    fi
    (cd "$folder" && exec ${E2E_PREFIX[@]+"${E2E_PREFIX[@]}"} "$program" </dev/null \
        >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    E2E_GAME_PID=$!
}

# e2e_need_unshare OPTION...: sets E2E_UNSHARE to an unshare command that gives a program the
# namespaces OPTION names (--ipc, --mount), as root or else inside a user namespace of its own;
# ends the script as skipped (77) when this machine allows neither. unshare then runs the
# program in its own process, so its pid is the program's.
e2e_need_unshare() {
    if unshare "$@" true 2>/dev/null; then
        E2E_UNSHARE=(unshare "$@")
    elif unshare --map-root-user "$@" true 2>/dev/null; then
        E2E_UNSHARE=(unshare --map-root-user "$@")
    else
        e2e_log "skipped: this machine gives no namespace of its own (unshare $*)"
        exit 77
    fi
}

# Whether the game's main has begun: the program runs, and its first step has taken SIGTERM.
e2e_main_started() {
    local comm key value
    read -r comm <"/proc/$E2E_GAME_PID/comm" 2>/dev/null || return 1
    [ "$comm" = chromafall ] || return 1
    while read -r key value; do
        [ "$key" = SigCgt: ] && [ $((0x$value & 0x4000)) -ne 0 ] && return 0
    done <"/proc/$E2E_GAME_PID/status"
    return 1
}

# Whether the game still runs (a zombie that has not been waited for counts as ended). Its pid
# is the game's only while this shell has not reaped it: on a busy machine pids come round again
# within a minute (pid_max is often 32768), and bash reaps a child as soon as it ends, so a pid
# that bash no longer lists as a running job may name another test's program by now.
e2e_game_running() {
    local state
    [ -n "$E2E_GAME_PID" ] || return 1
    state=$(ps -o stat= -p "$E2E_GAME_PID" 2>/dev/null) || return 1
    case $state in Z*) return 1 ;; esac
    e2e_running_job "$E2E_GAME_PID"
}

# e2e_running_job PID: whether PID is a child of this shell that it has not reaped.
e2e_running_job() {
    local pid
    for pid in $(jobs -rp); do
        [ "$pid" = "$1" ] && return 0
    done
    return 1
}

# e2e_signal_game SIGNAL: sends the game SIGNAL (a name: TERM, KILL...) while it runs; false,
# sending nothing, once it has ended, so that no other process gets it.
e2e_signal_game() {
    e2e_game_running && kill "-$1" "$E2E_GAME_PID"
}

e2e_find_window() {
    E2E_WINDOW=$(xdotool search --name '^Chromafall$' 2>/dev/null | head -n 1)
    [ -n "$E2E_WINDOW" ]
}

# The game's window, mapped: sets E2E_WINDOW.
e2e_window_shown() {
    e2e_find_window || return 1
    xwininfo -id "$E2E_WINDOW" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# e2e_find_offset: sets E2E_OFFSET_X and E2E_OFFSET_Y to where the game's window stands on the
# screen (a window manager's frame moves it).
e2e_find_offset() {
    local info
    info=$(xwininfo -id "$E2E_WINDOW") || return 1
    E2E_OFFSET_X=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    E2E_OFFSET_Y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
}

# Stops waiting for the window when the game has ended without one.
e2e_window_or_exit() { e2e_window_shown || ! e2e_game_running; }

# e2e_wait_window [SECONDS]: waits for the game's window; ends the script when none comes.
e2e_wait_window() {
    local seconds=${1:-20}
    e2e_wait_until "$seconds" e2e_window_or_exit
    e2e_window_shown && return 0
    e2e_game_running || e2e_abort "the game exited before its window showed: $(cat "$E2E_TMP/game.err")"
    e2e_log_game_state
    e2e_abort "no Chromafall window within $seconds s"
}

# e2e_log_game_state: what a game that keeps a test waiting is doing: the windows on its display,
# what it has said, and where each of its threads waits.
e2e_log_game_state() {
    local task
    e2e_log "windows on $DISPLAY:"
    e2e_log "$(xwininfo -root -tree 2>&1 | sed -n '1,40p')"
    e2e_log "the game said: $(cat "$E2E_TMP/game.err" 2>/dev/null)"
    for task in /proc/"$E2E_GAME_PID"/task/*; do
        [ -r "$task/stat" ] || continue
        e2e_log "thread ${task##*/}: state $(awk '{print $3}' "$task/stat"), waits in $(cat "$task/wchan" 2>/dev/null)"
    done
}

# e2e_wait_exit SECONDS: waits for the game to end; sets E2E_GAME_STATUS. Fails on the deadline.
e2e_wait_exit() {
    local seconds=$1
    e2e_wait_until "$seconds" eval '! e2e_game_running' || return 1
    wait "$E2E_GAME_PID"
    E2E_GAME_STATUS=$?
    E2E_GAME_PID=""
    return 0
}

# e2e_screenshot FILE: the whole screen, as an image, and as raw RGB beside it (FILE.rgb).
e2e_screenshot() {
    local file=$1
    "$E2E_IMPORT" -window root "$file" 2>/dev/null || return 1
    # E2E_SAVE_DIR=folder keeps the last screenshot of each name there, to look at.
    if [ -n "${E2E_SAVE_DIR:-}" ]; then cp "$file" "$E2E_SAVE_DIR/"; fi
    "$E2E_CONVERT" "$file" -depth 8 "rgb:$file.rgb" 2>/dev/null
}

# e2e_pixel FILE X Y: prints "R G B" of a pixel of a screenshot taken with e2e_screenshot.
e2e_pixel() {
    local file=$1 x=$2 y=$3
    od -An -tu1 -j $(((y * 640 + x) * 3)) -N 3 "$file.rgb" | awk '{print $1, $2, $3}'
}

# e2e_object NAME: prints the number of the datafile's object obj_NAME, from the header of object
# numbers the art tool wrote into the build; aborts when there is no such object.
e2e_object() {
    local n
    n=$(sed -nE "s/^constexpr int obj_$1 = ([0-9]+);.*/\1/p" "$E2E_BUILD/include/data/objects.h")
    [ -n "$n" ] || e2e_abort "no object obj_$1 in $E2E_BUILD/include/data/objects.h"
    echo "$n"
}

# e2e_object_picture NAME: prints the path of the picture the art tool drew for obj_NAME.
e2e_object_picture() {
    local n
    n=$(e2e_object "$1") || exit 1
    printf '%s/art/obj%02d.bmp\n' "$E2E_BUILD" "$n"
}

# e2e_image_pixel IMAGE X Y: prints "R G B" of a pixel of any image file.
e2e_image_pixel() {
    "$E2E_CONVERT" "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1 | awk '{print $1, $2, $3}'
}

# e2e_near "R G B" "R G B" TOLERANCE: whether two colours match within TOLERANCE per channel.
e2e_near() {
    local a=($1) b=($2) tol=$3 i d
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le "$tol" ] || return 1
    done
}

# e2e_count_near FILE X Y W H "R G B" TOLERANCE: how many pixels of a rectangle of a screenshot
# are near the colour.
e2e_count_near() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 colour=($6) tol=$7
    "$E2E_CONVERT" "$file" -crop "${w}x${h}+$x+$y" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v r="${colour[0]}" -v g="${colour[1]}" -v b="${colour[2]}" -v t="$tol" '
            function off(a, c) { return a > c ? a - c : c - a }
            NF == 3 && off($1, r) <= t && off($2, g) <= t && off($3, b) <= t { n++ }
            END { print n + 0 }'
}

# e2e_check_colour FILE COLOUR WHAT POINT...: checks that each POINT "X Y" of a screenshot taken
# with e2e_screenshot is near COLOUR "R G B" (8 per channel).
e2e_check_colour() {
    local file=$1 colour=$2 what=$3 point got
    shift 3
    for point in "$@"; do
        got=$(e2e_pixel "$file" $point)
        if e2e_near "$got" "$colour" 8; then
            e2e_pass "$what at $point is $got"
        else
            e2e_fail "$what at $point is $got, expected about $colour"
        fi
    done
}

# e2e_check_art FILE PICTURE X Y POINT...: checks that a picture the art generator drew stands
# with its corner at (X, Y) of a screenshot taken with e2e_screenshot, at each POINT "AX AY" of
# it. 16-bit colour keeps the top 5 or 6 bits of each channel.
e2e_check_art() {
    local file=$1 picture=$2 x=$3 y=$4 point ax ay want got
    shift 4
    if [ ! -f "$picture" ]; then
        e2e_fail "no generated artwork at $picture"
        return
    fi
    for point in "$@"; do
        read -r ax ay <<<"$point"
        want=$(e2e_image_pixel "$picture" "$ax" "$ay")
        got=$(e2e_pixel "$file" $((x + ax)) $((y + ay)))
        if e2e_near "$got" "$want" 10; then
            e2e_pass "$(basename "$picture") pixel ($ax,$ay) is $got"
        else
            e2e_fail "$(basename "$picture") pixel ($ax,$ay) at ($((x + ax)),$((y + ay))) is $got, expected about $want"
        fi
    done
}

# e2e_key KEY [SECONDS]: the pointer over the window, then KEY held down for SECONDS (0.1).
e2e_key() {
    local key=$1 seconds=${2:-0.1}
    xdotool mousemove 320 240
    xdotool keydown "$key"
    sleep "$seconds"
    xdotool keyup "$key"
}

# The title screen's test frame, makecol(12, 25, 0) at 16 bits.
E2E_TITLE_GREEN="8 24 0"

# e2e_on_title FILE: takes a screenshot into FILE; whether it shows the title screen's test frame.
e2e_on_title() {
    e2e_screenshot "$1" || return 1
    e2e_near "$(e2e_pixel "$1" $((600 + E2E_OFFSET_X)) $((400 + E2E_OFFSET_Y)))" "$E2E_TITLE_GREEN" 8
}

# e2e_stays_on_title FILE SECONDS WHAT: every screenshot (into FILE) for SECONDS shows the title,
# and the program runs throughout; a check passed or failed, named WHAT.
e2e_stays_on_title() {
    local shot=$1 seconds=$2 what=$3 shots=0
    local until=$((${EPOCHREALTIME/./} + seconds * 1000000))
    while [ "${EPOCHREALTIME/./}" -lt "$until" ]; do
        if ! e2e_game_running; then
            e2e_fail "$what: the program ended"
            return 1
        fi
        if ! e2e_on_title "$shot"; then
            e2e_fail "$what: the screen left the title, pixel (600,400) is $(e2e_pixel "$shot" 600 400)"
            return 1
        fi
        shots=$((shots + 1))
    done
    e2e_pass "$what ($shots screenshots over $seconds s)"
}

# The goal bars of a game's playfield.
E2E_GOAL_RED="255 32 33"

# e2e_on_playfield FILE: takes a screenshot into FILE; whether it shows a game's playfield (its
# left goal bar at (10, 399)).
e2e_on_playfield() {
    e2e_screenshot "$1" || return 1
    e2e_near "$(e2e_pixel "$1" $((10 + E2E_OFFSET_X)) $((399 + E2E_OFFSET_Y)))" "$E2E_GOAL_RED" 10
}

# e2e_wait_title FILE: waits for the title screen's test frame, which replaces the opening
# picture as soon as the first pass runs; ends the script when none comes. FILE keeps the shot.
e2e_wait_title() {
    e2e_wait_until 20 e2e_on_title "$1" ||
        e2e_abort "no dark green title frame; pixel (600,400) is $(e2e_pixel "$1" 600 400)"
    e2e_pass "title frame shown"
}

# e2e_x_request WHAT TARGET: x_request, given to e2e_init as its third helper, makes one
# request of the server as another program would.
e2e_x_request() {
    [ -x "$E2E_X_REQUEST" ] || e2e_abort "no x_request helper given to e2e_init: '$E2E_X_REQUEST'"
    "$E2E_X_REQUEST" "$@"
}

# e2e_escape_ends_game: Escape on the title screen ends the program with code 0, leaving no
# window and nothing on stderr.
e2e_escape_ends_game() {
    e2e_key Escape
    if e2e_wait_exit 10; then
        if [ "$E2E_GAME_STATUS" -eq 0 ]; then
            e2e_pass "Escape ended the game with code 0"
        else
            e2e_fail "the game exited with code $E2E_GAME_STATUS: $(cat "$E2E_TMP/game.err")"
        fi
    else
        e2e_fail "the game still runs 10 s after Escape"
    fi
    if e2e_find_window; then e2e_fail "a Chromafall window is left: $E2E_WINDOW"; fi
    if [ -s "$E2E_TMP/game.err" ]; then
        e2e_fail "the game wrote to stderr: $(cat "$E2E_TMP/game.err")"
    fi
}

# e2e_start_on_title FILE: the game started from a folder of its own, its window shown and its
# title frame drawn (the screenshots go to FILE).
e2e_start_on_title() {
    e2e_start_game "$E2E_GAME"
    e2e_wait_window 20
    e2e_wait_title "$1"
}

# e2e_start_a_game FILE: on the title screen, a key starts a game; waits for its playfield.
e2e_start_a_game() {
    e2e_key space
    e2e_wait_until 10 e2e_on_playfield "$1" || e2e_abort "no playfield after a key on the title"
}

# e2e_close_window: sends the game's window WM_DELETE_WINDOW, as a window manager does when
# its close button is clicked (none runs under Xvfb).
e2e_close_window() {
    [ -x "$E2E_WM_DELETE" ] || e2e_abort "no close helper given to e2e_init: '$E2E_WM_DELETE'"
    "$E2E_WM_DELETE" "$E2E_WINDOW"
}

# e2e_rss_kb: the game's resident memory in KiB (VmRSS), empty when it has ended.
e2e_rss_kb() {
    awk '/^VmRSS:/ {print $2}' "/proc/$E2E_GAME_PID/status" 2>/dev/null
}

# e2e_check_exit SECONDS CODE STDERR WHAT: waits for the game to end and checks its exit code
# and that its stderr is exactly STDERR.
e2e_check_exit() {
    local seconds=$1 code=$2 want_err=$3 what=$4 err
    if ! e2e_wait_exit "$seconds"; then
        e2e_fail "$what: the program still runs $seconds s later"
        return 1
    fi
    err=$(cat "$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" -eq "$code" ] && [ "$err" = "$want_err" ]; then
        e2e_pass "$what: exit code $E2E_GAME_STATUS"
    else
        e2e_fail "$what: exit code $E2E_GAME_STATUS (want $code), stderr '$err' (want '$want_err')"
        return 1
    fi
}

# e2e_case_worker K COUNT CASES FUNCTION: worker K of COUNT, with an X server of its own in a
# folder of its own, runs `FUNCTION WORDS...` for its share of the lines of the file CASES:
# every COUNT-th line, from line K.
e2e_case_worker() {
    local k=$1 count=$2 cases=$3 function=$4 n=0 line
    E2E_TMP="$E2E_TMP/worker$k"
    mkdir -p "$E2E_TMP"
    trap e2e_cleanup EXIT
    e2e_start_xvfb 2>/dev/null
    while read -r line; do
        if [ $((n % count)) -eq "$k" ]; then "$function" $line; fi
        n=$((n + 1))
    done <"$cases"
}

# e2e_stderr_line: what the game wrote on stderr, its lines joined by '|'; '-' when nothing.
e2e_stderr_line() {
    local err
    err=$(tr '\n' '|' <"$E2E_TMP/game.err")
    printf '%s' "${err:--}"
}

# e2e_run_workers COUNT FUNCTION: runs `FUNCTION K` for K from 0 to COUNT-1 side by side, each
# with its stderr in a log of its own, and waits for all of them; a worker that fails fails the
# test.
e2e_run_workers() {
    local count=$1 function=$2 k pids=()
    for k in $(seq 0 $((count - 1))); do
        "$function" "$k" 2>"$E2E_TMP/worker$k.log" &
        pids+=($!)
    done
    for k in "${!pids[@]}"; do
        wait "${pids[$k]}" || e2e_fail "worker $k stopped: $(tail -3 "$E2E_TMP/worker$k.log")"
    done
}

#!/usr/bin/env bash
# The Windows build's window figures under Wine, as ./bench.sh gives them on Linux: the bench
# build of the game (its first game on a full board) against a bare presenter that copies the
# whole 640x480 frame to a GFX_DIRECTX_WIN window 50 times a second, side by side on a private
# Xvfb at depth 24 and then 16, in one run. The CPU of a program counts Wine's server's too.
#   tools/windows/bench.sh           medians of 3 repeats, 20 s of play per window run
#   tools/windows/bench.sh --quick   one short repeat: only keeps the bench working
# One "name: value" line per figure, then a one-line summary against the targets, also written
# with the machine to build-win64/bench/results.txt. Pinned to two cores (the last two, or
# CORES=a,b).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$here/build-win64"
tools="$here/tools/windows"
wine=/usr/lib/wine/wine64

repeats=3
play_s=20
title_s=5
if [[ "${1:-}" == "--quick" ]]; then
    repeats=1
    play_s=6
    title_s=1
fi

# Allegro for Windows, the datafile and the tools (tools/windows/build.sh installs what is missing).
"$tools/build.sh" >/dev/null
# The window runs' harness: Debian's Python, with its pytest, python-xlib and PIL.
. "$here/tools/packages.sh"
install_packages python3 python3-pytest python3-xlib python3-pil
# The windows-bench preset of CMakePresets.json, in build-win64/bench/.
build="$out/bench"
(cd "$here" && cmake --preset windows-bench) >"$out/bench-configure.log" 2>&1 ||
    { echo "bench.sh: configuring failed: see $out/bench-configure.log" >&2; exit 1; }
(cd "$here" && cmake --build --preset windows-bench -j"$(nproc)") >"$out/bench-build.log" 2>&1 ||
    { echo "bench.sh: building failed: see $out/bench-build.log" >&2; exit 1; }
cp "$out/native/ku32.dat" "$build/"

cpus=$(nproc)
if [[ -z "${CORES:-}" ]]; then
    if ((cpus >= 2)); then CORES="$((cpus - 2)),$((cpus - 1))"; else CORES=0; fi
fi
export CORES

runs=$(mktemp -d /tmp/chromafall-wine-bench-XXXXXX)
export WINEPREFIX="$runs/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono, no Gecko: nothing to install
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
. "$here/bench/window_stats.sh"
# The X server Wine's prefix is made on (the window runs start their own).
xvfb=""
start_xvfb() {
    : >"$runs/fd"
    taskset -c "$CORES" Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset \
        3>"$runs/fd" >"$runs/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        grep -q '[0-9]' "$runs/fd" && break
        sleep 0.1
    done
    grep -q '[0-9]' "$runs/fd" || {
        echo "bench.sh: Xvfb did not start: $(tail -3 "$runs/xvfb.log")" >&2
        exit 1
    }
    export DISPLAY=":$(tr -dc '0-9' <"$runs/fd")"
}
stop_xvfb() {
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    xvfb=""
}
finish() {
    [[ -d "$WINEPREFIX" ]] && wineserver -k 2>/dev/null
    stop_xvfb
    rm -rf "$runs"
}
trap finish EXIT


# The prefix, with DirectDraw through GDI as in the tests, and Wine's server kept running with
# it, so that its CPU can be counted.
start_xvfb 800x600x24  # larger than the window, as Allegro's DirectX window needs
wineboot -i >"$runs/wineboot.log" 2>&1 && wineserver -w ||
    { echo "bench.sh: no Wine prefix: $(tail -3 "$runs/wineboot.log")" >&2; exit 1; }
"$wine" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d gdi /f >/dev/null 2>&1
wineserver -w
stop_xvfb
wineserver -p
server=""
for _ in $(seq 100); do
    for pid in $(pgrep -x wineserver64 || pgrep -x wineserver || true); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && server=$pid
    done
    [[ -n "$server" ]] && break
    sleep 0.1
done
[[ -n "$server" ]] || { echo "bench.sh: Wine's server did not start" >&2; exit 1; }
taskset -pc "$CORES" "$server" >/dev/null
export BENCH_RUN="$wine" BENCH_EXE=.exe BENCH_SERVER_PID="$server"

# The window runs (bench/window_run.py) on servers larger than the window, as Allegro's DirectX
# window needs.
/usr/bin/python3 "$here/bench/window_run.py" "$build" "$play_s" "$title_s" "$repeats" "$runs" 800x600


{
    for depth in 24 16; do
        for what in game_play_cpu game_clear_cpu game_cpu bare_cpu; do
            printf 'wine_%s_%s: %.4f\n' "$what" "$depth" "$(median_of $depth "v[\"$what\"]")"
        done
        printf 'wine_cpu_ratio_play_%s: %.2f\n' "$depth" "$(median_of $depth 'v["game_play_cpu"] / v["bare_cpu"]')"
        printf 'wine_cpu_ratio_clear_%s: %.2f\n' "$depth" "$(median_of $depth 'v["game_clear_cpu"] / v["bare_cpu"]')"
        printf 'wine_cpu_ratio_window_%s: %.2f\n' "$depth" "$(median_of $depth 'v["game_cpu"] / v["bare_cpu"]')"
        echo "wine_dropped_play_$depth: $(max_of $depth dropped_play)"
        echo "wine_dropped_clear_$depth: $(max_of $depth dropped_clear)"
        printf 'wine_title_pass_ratio_%s: %.2f\n' "$depth" \
            "$(median_of $depth 'v["game_title_pps"] / v["bare_title_pps"]')"
    done
} >"$runs/figures"

# The targets: name, "<=" or ">=", bound.
summarise_targets "wine_cpu_ratio_play_24 <= 0.7|wine_dropped_play_24 <= 0|wine_dropped_play_16 <= 0|" \
    "wine_dropped_clear_24 <= 0|wine_dropped_clear_16 <= 0" >"$runs/summary"
cat "$runs/summary" >>"$runs/figures"
write_results "$build/results.txt" "tools/windows/bench.sh${1:+ $1}"

#!/usr/bin/env bash
# Builds a Release build into build-bench/ and measures every performance figure side by side in
# one run: one "name: value" line per figure, then a one-line summary against the targets.
#   ./bench.sh           medians of 5 repeats, 20 s of play per window run (about 18 minutes)
#   ./bench.sh --quick   one short repeat: only keeps the bench working, its figures mean little
# The window runs (bench/window_run.py, on the real-window tests' harness) use a private Xvfb at
# depth 24 and then 16; the X server and the programs are pinned to two cores (the last two, or
# CORES=a,b). The figures, with the machine they were taken on, are also written to
# build-bench/results.txt.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build-bench"

repeats=5
play_s=20
title_s=5
quick=""
if [[ "${1:-}" == "--quick" ]]; then
    repeats=1
    play_s=3
    title_s=1
    quick="--quick"
fi

. "$here/tools/packages.sh"
install_packages "${build_packages[@]}" xvfb python3 python3-pytest python3-xlib python3-pil

jobs=$(nproc)
((jobs > 8)) && jobs=8
# The bench preset of CMakePresets.json: a Release build in build-bench/.
(cd "$here" && cmake --preset bench >/dev/null && cmake --build --preset bench -j"$jobs" >/dev/null)

cpus=$(nproc)
if [[ -z "${CORES:-}" ]]; then
    if ((cpus >= 2)); then CORES="$((cpus - 2)),$((cpus - 1))"; else CORES=0; fi
fi
export CORES

runs=$(mktemp -d /tmp/chromafall-bench-runs-XXXXXX)
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
. "$here/bench/window_stats.sh"
trap 'rm -rf "$runs"' EXIT

# Headless: steps of whole games against one memory-to-memory blit.
taskset -c "$CORES" "$build/bench/bench_steps" $quick >"$runs/steps"

# In a window, at each depth: the game and the bare program side by side, repeat after repeat.
/usr/bin/python3 "$here/bench/window_run.py" "$build" "$play_s" "$title_s" "$repeats" "$runs"

{
    cat "$runs/steps"
    for depth in 24 16; do
        printf 'cpu_ratio_window_%s: %.2f\n' "$depth" "$(median_of $depth 'v["game_cpu"] / v["bare_cpu"]')"
    done
    echo "dropped_frames: $(max_of 24 dropped)"
    echo "dropped_frames_16: $(max_of 16 dropped)"
    for depth in 24 16; do
        printf 'title_pass_ratio_%s: %.2f\n' "$depth" \
            "$(median_of $depth 'v["game_title_pps"] / v["bare_title_pps"]')"
    done
    printf 'rss_ratio: %.2f\n' "$(median_of 24 'v["game_hwm"] / v["bare_hwm"]')"
    # What frames through the connection cost, where the X server cannot share memory.
    if grep -q '^noshm_cpu' "$runs/window_24_1"; then
        for depth in 24 16; do
            printf 'noshm_cpu_ratio_%s: %.2f\n' "$depth" \
                "$(median_of $depth 'v["noshm_cpu"] / v["shm_cpu"]')"
            printf 'noshm_title_pass_ratio_%s: %.2f\n' "$depth" \
                "$(median_of $depth 'v["noshm_title_pps"] / v["shm_title_pps"]')"
            printf 'noshm_server_cpu_ratio_%s: %.2f\n' "$depth" \
                "$(median_of $depth 'v["noshm_server_cpu"] / v["shm_server_cpu"]')"
        done
    fi
    # Wake-ups per second (the context switches of all threads) and CPU (of one core) of the game
    # on its own system file, beside the bare Allegro presenter and the hand-made XShm floor, in
    # the same runs: in play, on the title hidden and, for the game, on the title shown.
    if grep -q '^shm_wakeups' "$runs/window_24_1"; then
        own=$(median_of 24 'v["shm_own_manager"]')
        if [[ $own == 1 ]]; then
            echo "background_manager: the game's"
        else
            echo "background_manager: Allegro's (the library keeps its own; the game plays as before)"
        fi
        for depth in 24 16; do
            printf 'wakeups_play_%s: %.0f\n' "$depth" "$(median_of $depth 'v["shm_wakeups"]')"
            printf 'wakeups_hidden_%s: %.0f\n' "$depth" "$(median_of $depth 'v["shm_hidden_wakeups"]')"
            printf 'wakeups_title_%s: %.0f\n' "$depth" "$(median_of $depth 'v["shm_title_wakeups"]')"
            printf 'wakeups_play_allegro_manager_%s: %.0f\n' "$depth" \
                "$(median_of $depth 'v["game_wakeups"]')"
            printf 'wakeups_play_bare_%s: %.0f\n' "$depth" "$(median_of $depth 'v["bare_wakeups"]')"
            printf 'wakeups_hidden_bare_%s: %.0f\n' "$depth" \
                "$(median_of $depth 'v["bare_hidden_wakeups"]')"
            printf 'wakeups_play_floor_%s: %.0f\n' "$depth" "$(median_of $depth 'v["floor_wakeups"]')"
            printf 'wakeups_hidden_floor_%s: %.0f\n' "$depth" \
                "$(median_of $depth 'v["floor_hidden_wakeups"]')"
            printf 'cpu_play_%s: %.2f%%\n' "$depth" "$(median_of $depth '100 * v["shm_cpu"]')"
            printf 'cpu_hidden_%s: %.2f%%\n' "$depth" "$(median_of $depth '100 * v["shm_hidden_cpu"]')"
            printf 'cpu_play_bare_%s: %.2f%%\n' "$depth" "$(median_of $depth '100 * v["bare_cpu"]')"
            printf 'cpu_hidden_bare_%s: %.2f%%\n' "$depth" \
                "$(median_of $depth '100 * v["bare_hidden_cpu"]')"
            printf 'cpu_play_floor_%s: %.2f%%\n' "$depth" "$(median_of $depth '100 * v["floor_cpu"]')"
            printf 'cpu_hidden_floor_%s: %.2f%%\n' "$depth" \
                "$(median_of $depth '100 * v["floor_hidden_cpu"]')"
            printf 'own_cpu_ratio_%s: %.2f\n' "$depth" "$(median_of $depth 'v["shm_cpu"] / v["bare_cpu"]')"
            # The title shown against the same title on Allegro's own manager (the null system's
            # bench build), run after run.
            printf 'own_title_pass_ratio_%s: %.2f\n' "$depth" \
                "$(median_of $depth 'v["shm_title_pps"] / v["game_title_pps"]')"
        done
    fi
} >"$runs/figures"

# The targets: name, "<=" or ">=", bound.
summarise_targets "cpu_ratio_window_24 <= 0.7|dropped_frames <= 0|title_pass_ratio_24 >= 0.95|" \
    "title_pass_ratio_16 >= 0.95|step_ratio_ordinary <= 1.5|" \
    "step_ratio_full_clear <= 35|step_ratio_effects <= 12|rss_ratio <= 1.5|" \
    "wakeups_play_24 <= 160|wakeups_play_16 <= 160|own_cpu_ratio_24 <= 0.35|" \
    "own_cpu_ratio_16 <= 0.35|wakeups_hidden_24 <= 100|wakeups_hidden_16 <= 100|" \
    "own_title_pass_ratio_24 >= 0.95|own_title_pass_ratio_16 >= 0.95" >"$runs/summary"
cat "$runs/summary" >>"$runs/figures"
write_results "$build/results.txt" "./bench.sh${quick:+ $quick}"

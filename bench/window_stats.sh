# The window runs of bench.sh and tools/windows/bench.sh: their private X server, and their
# figures, which both write to "$runs/window_<depth>_<repeat>", one "name value" line each.
# Sourced after `runs` and `CORES` are set.

xvfb=""
# start_xvfb SCREEN [OPTION...]: a private X server of SCREEN (WxHxDEPTH) on $CORES, with Xvfb's
# further options, its files in $runs; sets xvfb to its pid and exports DISPLAY and XVFB_SCREEN.
start_xvfb() {
    : >"$runs/fd"
    export XVFB_SCREEN=$1
    taskset -c "$CORES" Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset "${@:2}" \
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

# median_of DEPTH EXPRESSION: the median over the repeats at DEPTH of an awk expression of one
# run's values (v["game_cpu"] and so on).
median_of() {
    for f in "$runs/window_$1_"*; do
        awk '{ v[$1] = $2 } END { print '"$2"' }' "$f"
    done | sort -g | awk '{ x[NR] = $1 } END { print (NR % 2) ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2 }'
}
# max_of DEPTH NAME: the largest value of NAME over the repeats at DEPTH.
max_of() {
    cat "$runs/window_$1_"* | awk -v k="$2" '$1 == k && $2 > m { m = $2 } END { print m + 0 }'
}

# summarise_targets TARGETS...: the summary line of "$runs/figures" ("name: value" lines) against
# the targets, "name <= bound|name >= bound|..." (the arguments joined as they stand), with
# "$repeats" and "$play_s" as the run had them.
summarise_targets() {
    local targets
    printf -v targets '%s' "$@"
    awk -v repeats="$repeats" -v play="$play_s" -v targets="$targets" '
    BEGIN { split(targets, t, "|") }
    { sub(":", "", $1); value[$1] = $2 }
    END {
        n = 0; met = 0; missed = ""
        for (i in t) {
            split(t[i], p, " ")
            n++
            ok = p[2] == "<=" ? value[p[1]] <= p[3] : value[p[1]] >= p[3]
            if (ok) met++
            else missed = missed " " p[1] " " value[p[1]] " (target " p[2] " " p[3] ")"
        }
        printf "summary: %d of %d targets met, medians of %d repeats, %d s of play per window run%s\n",
            met, n, repeats, play, missed == "" ? "" : "; missed:" missed
    }' "$runs/figures"
}

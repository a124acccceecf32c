# The figures of bench.sh and tools/windows/bench.sh from their window runs, which
# bench/window_run.py writes to "$runs/window_<depth>_<repeat>", one "name value" line each, and
# the results file. Sourced after `runs` is set.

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

# write_results FILE COMMAND: "$runs/figures" (the figures and the summary) into FILE, after the
# machine they were taken on, and on stdout.
write_results() {
    {
        echo "command: $2"
        echo "taken: $(date -u '+%Y-%m-%d %H:%M UTC')"
        echo "machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
            "$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
            "Linux $(uname -r), $(. /etc/os-release && echo "$PRETTY_NAME")"
        echo "pinned to cores: ${CORES:-}; load average at the start: $load_at_start"
        cat "$runs/figures"
    } >"$1"
    cat "$runs/figures"
    echo "(written to $1)"
}

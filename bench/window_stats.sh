# The figures of a bench's window runs, which bench.sh and tools/windows/bench.sh write to
# "$runs/window_<depth>_<repeat>", one "name value" line each. Sourced after `runs` is set.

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

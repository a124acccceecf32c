#!/usr/bin/env bash
# Under a file-size limit (ulimit -f, in KiB) of any value the program plays (the title shows and
# Escape ends it with code 0) or refuses with exit code 1 and one line that names the limit;
# never SIGXFSZ. The copy of the datafile the game loads counts against the limit: below the
# datafile's size it refuses where the hard limit is that low, and plays where only the soft
# limit is (it raises it for the copy). Its stderr is a pipe, which no limit holds, so the line
# shows even under ulimit -f 0.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}" "${4:-}"
shot="$E2E_TMP/shot.png"
e2e_start_xvfb
size_kib=$((($(stat -c %s "$E2E_BUILD/ku32.dat") + 1023) / 1024))
mkfifo "$E2E_TMP/err.fifo"
mkdir -p "$E2E_TMP/elsewhere"

# run_case HARD|SOFT VALUE: the game under that limit; "plays", "refuses" or what went wrong.
run_case() {
    local kind=$1 value=$2 option=-f outcome err
    [ "$kind" = soft ] && option=-Sf
    cat "$E2E_TMP/err.fifo" >"$E2E_TMP/game.err" &
    local reader=$!
    (cd "$E2E_TMP/elsewhere" && ulimit $option "$value" && exec "$E2E_GAME") </dev/null \
        >/dev/null 2>"$E2E_TMP/err.fifo" &
    E2E_GAME_PID=$!
    e2e_wait_until 20 eval 'e2e_on_title "$shot" || ! e2e_game_running'
    if e2e_game_running; then
        e2e_key Escape
        e2e_wait_exit 10 || { outcome=hangs; e2e_signal_game KILL; }
    else
        e2e_wait_exit 5
    fi
    wait "$reader"
    err=$(cat "$E2E_TMP/game.err")
    if [ -n "${outcome:-}" ]; then
        :
    elif [ "$E2E_GAME_STATUS" -eq 0 ] && [ -z "$err" ]; then
        outcome=plays
    elif [ "$E2E_GAME_STATUS" -eq 1 ] && [ "$(wc -l <"$E2E_TMP/game.err")" -eq 1 ] &&
        [[ $err == "chromafall: "*"(ulimit -f)"* ]]; then
        outcome=refuses
    else
        outcome="ends-$E2E_GAME_STATUS"
    fi
    echo "$outcome"
    [ -n "$err" ] && e2e_log "    $kind $value: $err"
}

# expect KIND VALUE OUTCOME
expect() {
    local got
    got=$(run_case "$1" "$2")
    if [ "$got" = "$3" ]; then
        e2e_pass "$1 limit of $2 KiB (the datafile has $size_kib): $got"
    else
        e2e_fail "$1 limit of $2 KiB (the datafile has $size_kib): $got, expected $3"
    fi
}

for value in 0 1 100 $((size_kib / 2)) $((size_kib - 1)); do
    expect hard "$value" refuses
    expect soft "$value" plays
done
for value in "$size_kib" $((size_kib * 2)) unlimited; do
    expect hard "$value" plays
done
e2e_finish

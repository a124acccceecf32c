#!/usr/bin/env bash
# Runs ./test.sh (or the command given) on a machine made busy on purpose, as a contributor's
# laptop is while it builds something else, and prints how long it took.
# Usage: tools/busy-test.sh [--two-cores] [COMMAND [ARGS...]]
#   (default)    one busy loop per core (nproc of them) beside the run
#   --two-cores  the run pinned to two cores (taskset), nothing beside it
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=busy
if [[ ${1:-} == --two-cores ]]; then
    mode=two-cores
    shift
fi
if (($# == 0)); then set -- "$here/test.sh"; fi

loops=()
stop_loops() {
    local pid
    for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_loops EXIT
trap 'exit 130' INT TERM

started=$EPOCHSECONDS
if [[ $mode == busy ]]; then
    cores=$(nproc)
    for ((i = 0; i < cores; i++)); do
        (while :; do :; done) &
        loops+=($!)
    done
    echo "busy-test: $cores busy loops beside: $*"
    status=0
    "$@" || status=$?
else
    command -v taskset >/dev/null || { echo "busy-test: taskset is missing (util-linux)" >&2; exit 2; }
    # The first two cores this process may use.
    first_two=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
        awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | head -n 2 | paste -sd,)
    echo "busy-test: pinned to cores $first_two: $*"
    status=0
    taskset -c "$first_two" "$@" || status=$?
fi
echo "busy-test: $mode, exit code $status, $((EPOCHSECONDS - started)) s"
exit "$status"

#!/usr/bin/env bash
# tools/check-tree.sh passes on the tree as it is, and fails, naming the place, on each fault
# planted in a copy of it: an include that points up the layers, a system header outside the
# system folder or in the null system, a line clang-format would change, an extern in a source
# file, a variable a header declares that its own source file does not define, and a datafile
# object by number. Each case checks a copy of its own, side by side with the others.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tests/support/checks.sh"

# The tree as git knows it, copied once.
pristine="$scratch/pristine"
mkdir "$pristine"
(cd "$root" && git ls-files --cached --others --exclude-standard | while read -r f; do
    [[ -f $f ]] && echo "$f"; done | tar cf - -T -) | tar xf - -C "$pristine"

# Each plant_* TREE puts one fault into TREE and prints the line the check must say about it.
plant_include_up() {
    sed -i '1i #include "game/play.h"' "$1/src/effects/marker.cpp"
    echo 'src/effects/marker.cpp:1: includes "game/play.h": effects may use only the layers below it'
}
plant_include_beside() {
    sed -i '1i #include "panels/clock.h"' "$1/src/effects/popups.cpp"
    echo 'src/effects/popups.cpp:1: includes "panels/clock.h": effects may use only the layers below it'
}
plant_system_header() {
    sed -i '1i #include <signal.h>' "$1/src/core/layers.cpp"
    echo 'src/core/layers.cpp:1: system headers belong in src/sys/'
}
plant_system_header_in_null() {
    sed -i '1i #include <unistd.h>' "$1/src/sys/os_null.cpp"
    echo 'src/sys/os_null.cpp:1: the null system uses standard C++ and Allegro alone'
}
plant_unformatted() {
    echo 'int  badly_formatted ( ) { return 1 ; }' >>"$1/src/state/state.cpp"
    echo "src/state/state.cpp:$(wc -l <"$1/src/state/state.cpp"): not formatted as .clang-format says"
}
plant_extern_in_source() {
    echo 'extern int ticks;' >>"$1/src/game/groups.cpp"
    echo "src/game/groups.cpp:$(wc -l <"$1/src/game/groups.cpp"): extern belongs in the owner's header"
}
plant_undefined_declaration() {
    sed -i 's/^extern int test_total;.*$/&\nextern int test_nowhere;  \/\/ defined nowhere/' "$1/src/screens/title.h"
    echo "test_nowhere is declared here but not defined in src/screens/title.cpp"
}
plant_numbered_object() {
    echo 'RLE_SPRITE* numbered() { return data_rle(69); }' >>"$1/src/screens/title.cpp"
    echo "src/screens/title.cpp:$(wc -l <"$1/src/screens/title.cpp"): a datafile object by its number: name it (data/objects.h)"
}

# The cases, in the order they are told: the plant, then what the case is called.
cases=(
    "plant_include_up" "an include up the layers"
    "plant_include_beside" "an include beside it"
    "plant_system_header" "a system header outside the system folder"
    "plant_system_header_in_null" "a system header in the null system"
    "plant_unformatted" "an unformatted line"
    "plant_extern_in_source" "an extern in a source file"
    "plant_undefined_declaration" "a declared variable its own file does not define"
    "plant_numbered_object" "a datafile object by its number"
)

# check_case N PLANT: a copy of the tree with PLANT's fault (none for "-") in $scratch/N, and
# the check run on it: N.expected holds what it must say, N.out what it said, N.status its exit.
check_case() {
    local tree="$scratch/$1" status=0
    cp -a "$pristine" "$tree"
    [[ $2 == - ]] || "$2" "$tree" >"$scratch/$1.expected"
    bash "$tree/tools/check-tree.sh" "$tree" >"$scratch/$1.out" 2>&1 || status=$?
    echo "$status" >"$scratch/$1.status"
}

check_case clean - &
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    check_case "$i" "${cases[i]}" &
done
wait

if [[ $(cat "$scratch/clean.status") != 0 ]]; then
    e2e_log "$(cat "$scratch/clean.out")"
    e2e_abort "the check fails on the tree as it is"
fi
e2e_pass "the tree as it is"

for ((i = 0; i < ${#cases[@]}; i += 2)); do
    name=${cases[i + 1]}
    expected=$(cat "$scratch/$i.expected")
    if [[ $(cat "$scratch/$i.status") == 0 ]]; then
        e2e_fail "$name: the check passed"
    elif ! grep -qF -- "$expected" "$scratch/$i.out"; then
        e2e_fail "$name: the check did not say '$expected'; it said:"
        e2e_log "$(cat "$scratch/$i.out")"
    else
        e2e_pass "$name"
    fi
done

e2e_finish

#!/usr/bin/env bash
# tools/check-tree.sh passes on the tree as it is, and fails, naming the place, on each fault
# planted in a copy of it: an include that points up the layers, a system header outside the
# system folder or in the null system, a line clang-format would change, an extern in a source
# file, a variable a header declares that its own source file does not define, and a datafile
# object by number.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tests/support/checks.sh"

fresh_copy() {
    rm -rf "$scratch/tree"
    mkdir "$scratch/tree"
    (cd "$root" && git ls-files --cached --others --exclude-standard | while read -r f; do
        [[ -f $f ]] && echo "$f"; done | tar cf - -T -) | tar xf - -C "$scratch/tree"
}

# expect_fault NAME EXPECTED-LINE: the check fails on the planted copy and says EXPECTED-LINE.
expect_fault() {
    local out
    if out=$(bash "$scratch/tree/tools/check-tree.sh" "$scratch/tree" 2>&1); then
        e2e_fail "$1: the check passed"
    elif ! grep -qF -- "$2" <<<"$out"; then
        e2e_fail "$1: the check did not say '$2'; it said:"
        e2e_log "$out"
    else
        e2e_pass "$1"
    fi
}

fresh_copy
if ! out=$(bash "$scratch/tree/tools/check-tree.sh" "$scratch/tree" 2>&1); then
    e2e_log "$out"
    e2e_abort "the check fails on the tree as it is"
fi
e2e_pass "the tree as it is"

fresh_copy
sed -i '1i #include "game/play.h"' "$scratch/tree/src/effects/marker.cpp"
expect_fault "an include up the layers" \
    'src/effects/marker.cpp:1: includes "game/play.h": effects may use only the layers below it'

fresh_copy
sed -i '1i #include "panels/clock.h"' "$scratch/tree/src/effects/popups.cpp"
expect_fault "an include beside it" \
    'src/effects/popups.cpp:1: includes "panels/clock.h": effects may use only the layers below it'

fresh_copy
sed -i '1i #include <signal.h>' "$scratch/tree/src/core/layers.cpp"
expect_fault "a system header outside the system folder" \
    'src/core/layers.cpp:1: system headers belong in src/sys/'

fresh_copy
sed -i '1i #include <unistd.h>' "$scratch/tree/src/sys/os_null.cpp"
expect_fault "a system header in the null system" \
    'src/sys/os_null.cpp:1: the null system uses standard C++ and Allegro alone'

fresh_copy
echo 'int  badly_formatted ( ) { return 1 ; }' >>"$scratch/tree/src/state/state.cpp"
line=$(wc -l <"$scratch/tree/src/state/state.cpp")
expect_fault "an unformatted line" \
    "src/state/state.cpp:$line: not formatted as .clang-format says"

fresh_copy
echo 'extern int ticks;' >>"$scratch/tree/src/game/groups.cpp"
line=$(wc -l <"$scratch/tree/src/game/groups.cpp")
expect_fault "an extern in a source file" \
    "src/game/groups.cpp:$line: extern belongs in the owner's header"

fresh_copy
sed -i 's/^extern int test_total;.*$/&\nextern int test_nowhere;  \/\/ defined nowhere/' "$scratch/tree/src/screens/title.h"
expect_fault "a declared variable its own file does not define" \
    "test_nowhere is declared here but not defined in src/screens/title.cpp"

fresh_copy
echo 'RLE_SPRITE* numbered() { return data_rle(69); }' >>"$scratch/tree/src/screens/title.cpp"
line=$(wc -l <"$scratch/tree/src/screens/title.cpp")
expect_fault "a datafile object by its number" \
    "src/screens/title.cpp:$line: a datafile object by its number: name it (data/objects.h)"

e2e_finish

#!/usr/bin/env bash
# tools/check-tree.sh passes on the tree as it is, and fails, naming the place and the rule, on a
# fault planted for each of its rules, side by side in copies of the tree: each fault of the
# includes in a copy of its own (one can hide another from the compiler), the faults the check
# finds in the text all in one more copy, each in a file of its own. The copies are no git
# checkouts: the check reads the files on disk there, as in an exported tree or a release tarball. Usage: tests/tree/test_check_tree.sh [BUILD], BUILD being
# the configured build whose compiler flags the check reads (by default build/ when it holds a
# compile database, else one configured here for all the copies).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tests/support/checks.sh"

build=${1:-}
if [[ -z $build && -f $root/build/compile_commands.json ]]; then
    build=$root/build
elif [[ -z $build ]]; then
    build="$scratch/build"
    cmake -S "$root" -B "$build" -DCHROMAFALL_TESTS=OFF >"$scratch/build.log" 2>&1 &&
        cmake --build "$build" --target datafile_objects window_icon >>"$scratch/build.log" 2>&1 ||
        { e2e_log "$(cat "$scratch/build.log")"; e2e_abort "no build to read the compiler's flags from"; }
fi

# The tree copied once: the files git knows, or in a tree that is no git checkout the files on
# disk, build trees aside.
pristine="$scratch/pristine"
mkdir "$pristine"
if [[ $(git -C "$root" rev-parse --show-toplevel 2>/dev/null) == "$root" ]]; then
    (cd "$root" && git ls-files --cached --others --exclude-standard | while read -r f; do
        [[ -f $f ]] && echo "$f"; done | tar cf - -T -) | tar xf - -C "$pristine"
else
    (cd "$root" && find . -mindepth 1 \( -name .git -o -name 'build' -o -name 'build-*' \) -prune \
        -o -type f -print | tar cf - -T -) | tar xf - -C "$pristine"
fi

# Each plant_* TREE puts one fault into TREE and prints what the check must say about it, a line
# for each thing it must say.

# append TREE FILE TEXT SAYS: TEXT as the last line of FILE, where the check must say SAYS.
append() {
    echo "$3" >>"$1/$2"
    echo "$2:$(wc -l <"$1/$2"): $4"
}
plant_include_up() {
    sed -i '1i #include "game/play.h"' "$1/src/effects/marker.cpp"
    echo 'src/effects/marker.cpp:1: includes "game/play.h": effects may use only the layers below it'
}
plant_include_beside() {
    sed -i '1i #include "panels/clock.h"' "$1/src/effects/popups.cpp"
    echo 'src/effects/popups.cpp:1: includes "panels/clock.h": effects may use only the layers below it'
}
plant_include_up_in_brackets() {
    sed -i '1i #include <game/play.h>' "$1/src/frame/layers.cpp"
    echo 'src/frame/layers.cpp:1: includes "game/play.h": frame may use only the layers below it'
}
plant_include_through_a_macro() {
    sed -i '1i #define PLAY_HEADER <screens/title.h>\n#include PLAY_HEADER' "$1/src/state/state.cpp"
    echo 'src/state/state.cpp:2: includes "screens/title.h": state may use only the layers below it'
    echo 'src/state/state.cpp:2: an include names its header: no include through a macro'
}
plant_include_outside_the_layers() {
    mkdir "$1/src/extra"
    echo '#pragma once' >"$1/src/extra/thing.h"
    sed -i '1i #include "extra/thing.h"' "$1/src/panels/clock.cpp"
    echo 'src/panels/clock.cpp:1: includes "extra/thing.h", which is not in a layer of src/'
    echo 'src/extra/thing.h: src/extra/ is not one of the layers'
}
plant_missing_header() {
    sed -i '1i #include "frame/no_such_header.h"' "$1/src/game/clears.cpp"
    echo 'src/game/clears.cpp:1: the compiler refuses it: cannot find frame/no_such_header.h'
}
plant_system_header() {
    sed -i '1i #include <signal.h>' "$1/src/frame/layers.cpp"
    echo 'src/frame/layers.cpp:1: includes <signal.h>, which is neither the C++ standard library, Allegro nor ours: system headers belong in src/sys/'
}
plant_system_header_after_allegro() {
    # pthread.h brings sched.h first: the compiler opens it only once.
    sed -i '1i #include <allegro.h>\n#include <pthread.h>\n#include <sched.h>' "$1/src/game/groups.cpp"
    echo 'src/game/groups.cpp:3: includes <sched.h>, which is neither the C++ standard library, Allegro nor ours: system headers belong in src/sys/'
}
plant_library_header() {
    sed -i '1i #include <png.h>' "$1/src/screens/title.cpp"
    echo 'src/screens/title.cpp:1: includes <png.h>, which is neither the C++ standard library, Allegro nor ours'
}
plant_system_header_in_null() {
    sed -i '1i #include <unistd.h>' "$1/src/sys/os_null.cpp"
    echo 'src/sys/os_null.cpp:1: includes <unistd.h>: the null system uses standard C++ and Allegro alone'
}
plant_allegro_private_header() {
    sed -i '1i #include <allegro.h>\n#include <xalleg.h>' "$1/src/sys/os_linux_signals.cpp"
    echo "src/sys/os_linux_signals.cpp:2: includes <xalleg.h>: Allegro's private names come through sys/allegro_private.h"
}
plant_ifdef_win32() {
    sed -i '1i #ifdef WIN32\n#endif' "$1/src/game/piece.cpp"
    echo 'src/game/piece.cpp:1: tests the system (WIN32): what differs between systems belongs in src/sys/'
}
plant_defined_mingw_over_two_lines() {
    sed -i 's|^#include <allegro.h>$|#if defined(CHROMAFALL_NOTHING) \|\| \\\n    defined(__MINGW32__)\n#endif\n&|' "$1/src/effects/popups.h"
    echo "src/effects/popups.h:$(grep -n 'CHROMAFALL_NOTHING' "$1/src/effects/popups.h" | cut -d: -f1): tests the system (__MINGW32__)"
}
plant_allegro_system_macro() {
    sed -i '1i #if ALLEGRO_WINDOWS\n#endif' "$1/src/panels/score_panel.cpp"
    echo 'src/panels/score_panel.cpp:1: tests the system (ALLEGRO_WINDOWS)'
}
plant_has_include() {
    sed -i '1i #if __has_include(<unistd.h>)\n#endif' "$1/src/frame/timers.cpp"
    echo 'src/frame/timers.cpp:1: tests the system (__has_include)'
}
plant_hacking_disagrees() {
    sed -i 's/^| `lifecycle\/` | `frame\/`, `data\/`, `sys\/` |/| `lifecycle\/` | `state\/`, `frame\/`, `data\/`, `sys\/` |/' "$1/HACKING.md"
    echo "HACKING.md:$(grep -n '^| `lifecycle/`' "$1/HACKING.md" | cut -d: -f1): lifecycle may use data frame sys (src/layers.txt), not data frame state sys"
}
plant_text_call() {
    append "$1" src/panels/clock.cpp 'void say(BITMAP* b) { textprintf(b, font, 0, 0, 0, "x"); }' \
        "Allegro's text calls go through frame/text.h"
}
plant_message_past_fatal_error() {
    append "$1" src/game/play.cpp 'void say() { std::fputs("x", stderr); }' \
        "messages go through fatal_error"
}
plant_unformatted() {
    append "$1" src/state/state.cpp 'int  badly_formatted ( ) { return 1 ; }' \
        "not formatted as .clang-format says"
}
plant_extern_in_source() {
    append "$1" src/game/groups.cpp 'extern int ticks;' "extern belongs in the owner's header"
}
plant_undefined_declaration() {
    sed -i 's/^extern int test_total;.*$/&\nextern int test_nowhere;  \/\/ defined nowhere/' "$1/src/screens/title.h"
    echo "test_nowhere is declared here but not defined in src/screens/title.cpp"
}
plant_goto() {
    printf 'void loop_forever() {\nagain:\n    goto again;\n}\n' >>"$1/src/game/overlays.cpp"
    echo "src/game/overlays.cpp:$(wc -l <"$1/src/game/overlays.cpp" | awk '{print $1 - 1}'): no goto"
}
plant_numbered_object() {
    append "$1" src/screens/title.cpp 'RLE_SPRITE* numbered() { return data_rle(69); }' \
        "a datafile object by its number: name it (data/objects.h)"
}

# The cases, in the order they are told: the plant, then what the case is called. The faults of
# the includes, each checked in a copy of its own:
alone=(
    "plant_include_up" "an include up the layers"
    "plant_include_beside" "an include beside it"
    "plant_include_up_in_brackets" "an include up the layers in angle brackets"
    "plant_include_through_a_macro" "an include up the layers through a macro"
    "plant_include_outside_the_layers" "an include of a folder that is no layer"
    "plant_missing_header" "an include the compiler cannot find"
    "plant_system_header" "a system header outside the system folder"
    "plant_system_header_after_allegro" "a system header the compiler has opened already"
    "plant_library_header" "a library's header outside the system folder"
    "plant_system_header_in_null" "a system header in the null system"
    "plant_allegro_private_header" "Allegro's private header past sys/allegro_private.h"
)
# and the faults in the text, all in one copy, each in another file:
together=(
    "plant_ifdef_win32" "#ifdef WIN32 outside the system folder"
    "plant_defined_mingw_over_two_lines" "defined(__MINGW32__) on a continued line"
    "plant_allegro_system_macro" "Allegro's system macro outside the system folder"
    "plant_has_include" "__has_include outside the system folder"
    "plant_hacking_disagrees" "HACKING's table of the layers against src/layers.txt"
    "plant_text_call" "Allegro's text call outside frame/text"
    "plant_message_past_fatal_error" "a message past fatal_error"
    "plant_unformatted" "an unformatted line"
    "plant_extern_in_source" "an extern in a source file"
    "plant_undefined_declaration" "a declared variable its own file does not define"
    "plant_goto" "a goto"
    "plant_numbered_object" "a datafile object by its number"
)
cases=("${alone[@]}" "${together[@]}")

# check_case NAME PLANT...: a copy of the tree in $scratch/NAME with the faults of the plants
# (none without), and the check run on it. For the case numbered N (its index in cases) N.expected
# holds what the check must say; NAME.out is what it said, NAME.status its exit status.
check_case() {
    local name=$1 tree="$scratch/$1" status=0 plant i
    shift
    cp -a "$pristine" "$tree"
    for plant; do
        for ((i = 0; i < ${#cases[@]}; i += 2)); do
            [[ ${cases[i]} == "$plant" ]] && "$plant" "$tree" >"$scratch/$i.expected"
        done
    done
    bash "$tree/tools/check-tree.sh" --build "$build" "$tree" >"$scratch/$name.out" 2>&1 || status=$?
    echo "$status" >"$scratch/$name.status"
}

# A few copies at a time, each with one preprocessor, so that the test leaves the machine to the
# tests that run beside it (CTest gives it PROCESSORS for as many).
copies=${CHROMAFALL_CHECK_COPIES:-4}
export CHROMAFALL_CHECK_JOBS=1
plants_together=()
for ((i = 0; i < ${#together[@]}; i += 2)); do
    plants_together+=("${together[i]}")
done
check_case clean &
check_case together "${plants_together[@]}" &
for ((i = 0; i < ${#alone[@]}; i += 2)); do
    while (($(jobs -rp | wc -l) >= copies)); do
        wait -n || true
    done
    check_case "$i" "${alone[i]}" &
done
wait

if [[ $(cat "$scratch/clean.status") != 0 ]]; then
    e2e_log "$(cat "$scratch/clean.out")"
    e2e_abort "the check fails on the tree as it is"
fi
e2e_pass "the tree as it is"

for ((i = 0; i < ${#cases[@]}; i += 2)); do
    name=${cases[i + 1]}
    copy=$i
    ((i < ${#alone[@]})) || copy=together
    missing=""
    while IFS= read -r expected; do
        grep -qF -- "$expected" "$scratch/$copy.out" || missing+="'$expected' "
    done <"$scratch/$i.expected"
    if [[ $(cat "$scratch/$copy.status") == 0 ]]; then
        e2e_fail "$name: the check passed"
    elif [[ -n $missing ]]; then
        e2e_fail "$name: the check did not say $missing; it said:"
        e2e_log "$(cat "$scratch/$copy.out")"
    else
        e2e_pass "$name"
    fi
done

e2e_finish

#!/usr/bin/env bash
# Installs what is missing, then makes two builds side by side: build/, and build-asan/ with
# AddressSanitizer and UndefinedBehaviorSanitizer. As soon as build/ is ready CTest runs its
# tests in parallel: each unit test in a process of its own, all of them once more in one
# process in a shuffled order, the end-to-end tests (each with an X server and a folder of its
# own) and the tree's rules. The sanitizer build and its unit tests go on beside them, at the
# same priority (at a lower one they waited for CTest and came last); their output is shown at
# the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"  # where CMakePresets.json gives the two builds
"$here/tools/setup.sh" --tests --packages-only
jobs=$(nproc)
# The order of the shuffled run; CHROMAFALL_SHUFFLE_SEED picks another (0 to 99999).
seed=${CHROMAFALL_SHUFFLE_SEED:-1218}

# Any report fails its test: errors abort, leaks make the exit code non-zero; nothing is
# suppressed. The fuzz test's children run a fifth of its variants here, each being slower.
sanitized() {
    cmake -S "$here" --preset sanitizers >/dev/null
    cmake --build --preset sanitizers -j"$jobs"
    cd "$here/build-asan"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        CHROMAFALL_FUZZ_EVERY=5 \
        ctest --output-on-failure -j"$jobs" -E '^(e2e|tree|tools|package|unit_tests|sys_tests)\.'
}
mkdir -p "$here/build-asan"
asan_log="$here/build-asan/test.log"
# In a process group of its own, so that it ends with this script however that ends.
set -m
sanitized </dev/null >"$asan_log" 2>&1 &
asan_pid=$!
set +m
trap 'kill -- -"$asan_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

cmake -S "$here" --preset tests >/dev/null
cmake --build --preset tests -j"$jobs"
echo "Unit tests, once more all in one process shuffled with seed $seed; end-to-end tests; the tree's rules"
status=0
(cd "$here/build" && GTEST_RANDOM_SEED=$seed ctest --output-on-failure -j"$jobs") || status=1
# What was skipped, and why: a tool this system lacks, a namespace it refuses.
skipped=$(awk '/^[0-9]+\/[0-9]+ Testing: / {name = $3}
    /^(skipped: |SKIPPED \[[0-9]+\] )/ {sub(/^(skipped: |SKIPPED \[[0-9]+\] )/, ""); sub(/^[^ ]+\.py:[0-9]+: /, "")
        print "  " name ": " $0}' \
    "$here/build/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u)
[[ -z $skipped ]] || printf 'Skipped, and why:\n%s\n' "$skipped"

asan_status=0
wait "$asan_pid" || asan_status=1
trap - EXIT
echo "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cat "$asan_log"

if ((status || asan_status)); then
    ((status)) && echo "FAILED: tests in build/" >&2
    ((asan_status)) && echo "FAILED: the sanitizer build or its tests in build-asan/" >&2
    exit 1
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and end-to-end; then the unit tests
# again, built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/setup.sh" --tests
cd "$here/build"
ctest --output-on-failure -j"$(nproc)"

echo "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
cmake -S "$here" -B "$here/build-asan" -DCHROMAFALL_TESTS=ON -DCHROMAFALL_SANITIZE=ON >/dev/null
cmake --build "$here/build-asan" --target unit_tests -j"$jobs"
cd "$here/build-asan"
# Any report fails its test: errors abort, leaks make the exit code non-zero; nothing is
# suppressed. The fuzz test's children run a fifth of its variants here, each being slower.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    CHROMAFALL_FUZZ_EVERY=5 \
    ctest --output-on-failure -j"$jobs" -E '^(e2e|tree)\.'

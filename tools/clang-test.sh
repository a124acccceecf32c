#!/usr/bin/env bash
# The game and every test of build/ built with the system's clang (the clang preset, any
# version) into build-clang/, warnings refused, then CTest there: the same suite as ./test.sh's
# build/, the tree's check reading clang's compile database. Installs what is missing first.
# Usage: tools/clang-test.sh [CTEST_ARGUMENT...]   e.g. -R '^tree\.'
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"  # where CMakePresets.json gives the build
"$here/tools/setup.sh" --tests --packages-only
. "$here/tools/packages.sh"
install_packages clang
jobs=$(nproc)
cmake --preset clang >/dev/null
cmake --build --preset clang -j"$jobs"
ctest --preset clang -j"$jobs" "$@"

#!/usr/bin/env bash
# Runs the end-to-end tests with the game under a Wayland desktop's Xwayland: every X server of
# 24 bits the tests start is Xwayland, each on a Weston of its own (tests/e2e/fixtures/xserver.py);
# a server of another depth, or one started behind a prefix, is Xvfb as in ./test.sh.
# Usage: tools/e2e-xwayland.sh [CTEST OPTION...]   (after ./test.sh or tools/setup.sh --tests)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/tools/packages.sh"
install_packages weston xwayland
if [[ ! -f $here/build/CTestTestfile.cmake ]]; then
    echo "e2e-xwayland.sh: no test build in build/ (run tools/setup.sh --tests first)" >&2
    exit 1
fi
jobs=$(nproc)
((jobs > 8)) && jobs=8
CHROMAFALL_E2E_XWAYLAND=1 exec ctest --test-dir "$here/build" -R '^e2e\.' -j"$jobs" \
    --output-on-failure "$@"

#!/usr/bin/env bash
# The Windows game as a player gets it, under Wine: tests/windows/test_wine.py (see its top for
# what it holds) on the fixtures of the real-window tests.
#
# Usage: tools/windows/test.sh [ZIP NATIVE-BUILD ALLEGRO-PREFIX SETUP [PYTEST-ARGUMENTS...]].
# Without arguments it runs tools/windows/build.sh (quick once built) and tests
# build-win64/chromafall-<version>-win64.zip and its setup with the art the native build drew
# (build-win64/native) and the Allegro it built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ $# -eq 0 ]; then
    "$here/tools/windows/build.sh"
    zip=$(ls "$here"/build-win64/chromafall-*-win64.zip | head -n 1)
    set -- "$zip" "$here/build-win64/native" "$here/build-win64/allegro" "${zip%.zip}-setup.exe"
fi
[ $# -ge 4 ] || { echo "usage: $0 [ZIP NATIVE-BUILD ALLEGRO-PREFIX SETUP [PYTEST-ARGUMENTS...]]" >&2; exit 2; }
# Debian's Python, with its pytest, python-xlib and PIL.
. "$here/tools/packages.sh"
install_packages python3 python3-pytest python3-xlib python3-pil
export CHROMAFALL_WINE_ZIP=$1 CHROMAFALL_WINE_NATIVE=$2 CHROMAFALL_WINE_ALLEGRO=$3 \
    CHROMAFALL_WINE_SETUP=$4
shift 4
exec /usr/bin/python3 "$here/tests/e2e/harness.py" "$here/tests/windows/test_wine.py" "$@"

#!/usr/bin/env bash
# Run by tools/fresh-download.sh inside a fresh Debian system, in the tree's copy: installs what
# the download needs from the system (the README's list), Xvfb and the test's Python, makes sure
# that no Allegro is installed, and runs tests/e2e/test_linux_download.py on the download.
# Usage: tests/package/download_inside.sh TARBALL
set -euo pipefail
tarball=$(realpath "${1:?usage: $0 TARBALL}")
. tools/packages.sh
install_packages "${download_packages[@]}" xvfb binutils desktop-file-utils python3 python3-pytest \
    python3-xlib python3-pil
if allegro=$(ldconfig -p | grep -F liballeg); then
    echo "FAIL: Allegro is installed on this system: $allegro" >&2
    exit 1
fi
echo "ok: no Allegro on this system; $(ldd --version | head -1)" >&2
# The screen's colours and places, from the build that made the download, beside it.
CHROMAFALL_E2E_SCREEN=$(dirname "$tarball")/screen_table.txt \
    CHROMAFALL_LINUX_DOWNLOAD=$tarball PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 tests/e2e/harness.py tests/e2e/test_linux_download.py -v

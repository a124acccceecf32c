#!/usr/bin/env bash
# Mechanical rules of the tree: no extern declarations inside .cpp files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
status=0
if grep -nE '^\s*extern\b' $(git ls-files 'src/*.cpp' 'tests/*.cpp' 'art/*.cpp' 2>/dev/null || find src tests art -name '*.cpp'); then
    echo "extern belongs in the owner's header, not in a .cpp" >&2
    status=1
fi
exit $status

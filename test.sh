#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and end-to-end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/tools/setup.sh" --tests
cd "$here/build"
ctest --output-on-failure -j"$(nproc)"

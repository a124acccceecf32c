#!/usr/bin/env bash
# Remakes the README's screenshots (docs/screenshots/) from the real program in a private Xvfb:
# see tools/screenshots.py, which does the work on the end-to-end tests' harness.
#
# Usage: tools/screenshots.sh [program]   (default: build/chromafall)
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/screenshots.py" "$@"

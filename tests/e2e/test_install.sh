#!/usr/bin/env bash
# The game installed with `cmake --install` into a scratch prefix: the program, stripped, and its
# datafile together, the command in bin/ linking to them, the desktop files valid; the command starts the game from
# another folder to the title screen, and Escape ends it with code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
source "$(dirname "$0")/installed.sh"

prefix="$E2E_TMP/prefix"
cmake --install "$E2E_BUILD" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
    e2e_abort "cmake --install failed: $(tail -5 "$E2E_TMP/install.log")"
check_installed_tree "$prefix" bin

e2e_start_xvfb
run_from_elsewhere "$prefix/bin/chromafall"
e2e_finish

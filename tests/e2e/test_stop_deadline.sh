#!/usr/bin/env bash
# A stop signal is carried out even when the program cannot end in order: with the X server
# stopped under a game, everything that draws waits on the display, and SIGTERM or SIGINT still
# ends the program within the stop deadline (5 s) with its usual exit code and line, while the
# server is still stopped.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
shot="$E2E_TMP/shot.png"

for signal in TERM INT; do
    want=0 want_err=""
    if [ "$signal" = INT ]; then want=130 want_err="chromafall: interrupted"; fi
    e2e_start_xvfb
    e2e_start_on_title "$shot"
    e2e_start_a_game "$shot"
    kill -STOP "$E2E_XVFB_PID"
    e2e_signal_game "$signal"
    e2e_check_exit 10 "$want" "$want_err" "SIG$signal in a game with the display stopped"
    kill -CONT "$E2E_XVFB_PID"
    kill "$E2E_XVFB_PID"
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=""
done
e2e_finish

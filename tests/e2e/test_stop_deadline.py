"""A stop signal is carried out even when the program cannot end in order: with the X server
stopped under a game, everything that draws waits on the display, and SIGTERM or SIGINT still
ends the program within the stop deadline (5 s) with its usual exit code and line, while the
server is still stopped."""

import signal

import pytest


@pytest.mark.parametrize("sig, code, line", [
    (signal.SIGTERM, 0, ""),
    (signal.SIGINT, 130, "chromafall: interrupted"),
], ids=["TERM", "INT"])
def test_stop_signal_with_the_display_stopped(e2e, sig, code, line):
    server = e2e.xserver()
    game = e2e.start_on_title(server)
    game.start_a_game()
    server.pause()
    try:
        game.signal(sig)
        game.check_exit(code, line, 10, f"{sig.name} in a game with the display stopped")
    finally:
        server.resume()

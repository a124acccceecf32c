"""Ctrl+Alt+End, Allegro's emergency exit, takes the same orderly way as the close button: on the
title screen and while a piece falls, the program ends with exit code 0, nothing on stderr and no
window left."""

import pytest


@pytest.mark.parametrize("in_game", [False, True], ids=["title", "piece-falling"])
def test_ctrl_alt_end_ends_the_program(e2e, in_game):
    game = e2e.start_on_title(e2e.xserver())
    if in_game:
        game.start_a_game()
    game.key("Control_L", "Alt_L", "End")
    game.check_exit(0, "", 10, "Ctrl+Alt+End")
    game.server.check_no_window_left("Chromafall")

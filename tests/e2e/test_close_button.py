"""The window's close button, as a window manager sends it (WM_DELETE_WINDOW): on the title
screen, while a piece falls, and while a landing resolves, the program ends in order with exit
code 0, nothing on stderr and no window left."""

import pytest


def on_title(game):
    pass


def piece_falling(game):
    game.start_a_game()


def piece_landing(game):
    # Down held lands the first piece within about 1.5 s; the landing then resolves for at
    # least 0.6 s. The request goes in just after the landing.
    game.start_a_game()
    game.key("Down", seconds=1.6)


@pytest.mark.parametrize("moment", [on_title, piece_falling, piece_landing],
                         ids=["title", "piece-falling", "piece-landing"])
def test_close_button_ends_the_program(e2e, moment):
    game = e2e.start_on_title(e2e.xserver())
    moment(game)
    game.close()
    game.check_exit(0, "", 10, f"the close button, {moment.__name__.replace('_', ' ')}")
    game.server.check_no_window_left("Chromafall")

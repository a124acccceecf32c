"""With no display to open the window on, the program says so and what to do in one line on
stderr and exits with code 1; with a display named that nobody serves, it names it."""

import pytest

from advice import UNREACHED


@pytest.mark.parametrize("display, line", [
    (None, "chromafall: there is no display to show the game on: start it from a terminal of the "
           "desktop (cannot start Allegro: no display to open a window on)"),
    (":nowhere", f"chromafall: {UNREACHED} (cannot start Allegro: cannot connect to the display "
                 ":nowhere)"),
], ids=["unset", "nobody-serves"])
def test_no_display(e2e, display, line):
    game = e2e.start_game(None, display=display)
    game.check_exit(1, line, 20, f"DISPLAY={display}")

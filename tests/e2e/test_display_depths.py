"""The window's colours on X servers of every depth: 8 (a palette), 15, 16, 24 and 30 bits. The
title screen and a game's playfield at 16 bits are the reference; every other depth shows the
same pictures within what its pixels can hold: 15 bits within one step of 5 bits, 24 and 30 bits
within the 16-bit rounding, 8 bits within half a step of the palette's colour cube (nearest
colours, never black). The window is read in its own colours (at 8 bits, through its own colour
map: the screen's is the window's only while it is installed)."""

import signal

import pytest

from harness import Harness, wait_until

# Largest difference per channel, per depth, from the 16-bit reference.
TOLERANCE = {15: 5, 24: 2, 30: 2, 8: 30}
# The title's text, whose numbers change from frame to frame, is left out.
TEXT_BOX = (95, 28, 400, 128)
# Pixels of a playfield that no piece covers in the first seconds: a goal bar, the board's lower
# left, the background beside the panels, the score panel's frame.
PLAYFIELD_PIXELS = [(10, 399), (40, 440), (470, 200), (600, 330)]


@pytest.fixture(scope="module")
def reference(tmp_path_factory):
    """The title screen and the first playfield at 16 bits."""
    harness = Harness(tmp_path_factory.mktemp("depth16"), "depth16")
    try:
        game = harness.start_on_title(harness.xserver(depth=16))
        # The picture settled: two in a row the same outside the text.
        previous = [game.shot("16-title")]

        def settled():
            shot = game.shot("16-title")
            same = shot.differing(previous[0], 0, TEXT_BOX)[0] == 0
            previous[0] = shot
            return shot if same else None

        title = wait_until(settled, 10, "settled title picture at 16 bits")
        game.key("space")
        playfield = game.wait_playfield()
        game.signal(signal.SIGTERM)
        game.wait_exit(10)
        return title, playfield
    finally:
        harness.finish()


@pytest.mark.parametrize("depth", [8, 15, 24, 30])
def test_same_pictures_at_every_depth(e2e, reference, depth):
    title_ref, playfield_ref = reference
    e2e.keep(title_ref)
    tolerance = TOLERANCE[depth]
    game = e2e.start_game(e2e.xserver(depth=depth))
    game.wait_window()
    name = f"{depth}-title"

    # A picture can catch the window between two frames: the whole title is awaited.
    def title_matches():
        shot = game.shot(name)
        count, largest = shot.differing(title_ref, tolerance, TEXT_BOX)
        last[:] = [count, largest]
        return shot if count == 0 else None

    last = [None, None]
    wait_until(title_matches, 20, f"title within {tolerance} per channel of the 16-bit one",
               found=lambda: f"{last[0]} pixels off by more, the largest by {last[1]}")
    print(f"depth {depth}: the title as at 16 bits within {tolerance} (at most {last[1]})")

    game.key("space")

    def playfield_matches():
        shot = game.shot(f"{depth}-game")
        return all(shot.is_near(p, playfield_ref.pixel(*p), tolerance) for p in PLAYFIELD_PIXELS)

    wait_until(playfield_matches, 10, f"playfield within {tolerance} of the 16-bit one",
               found=lambda: "at " + ", ".join(
                   f"{p}: {game.last_picture.pixel(*p)} against {playfield_ref.pixel(*p)}"
                   for p in PLAYFIELD_PIXELS))
    game.signal(signal.SIGTERM)
    game.wait_exit(10)


def test_8_bit_truecolor_says_it_cannot_show_the_colours(e2e):
    """An 8-bit TrueColor display has fixed colours, which the palette's are drawn into wrongly:
    the game says so in its one line instead of opening a window of wrong colours."""
    game = e2e.start_game(e2e.xserver(depth=8, args=["-cc", "4"]))
    game.check_exit(1, "chromafall: cannot show the game's colours on this display: its 8-bit "
                    "visual is TrueColor, whose colours are fixed (a display of 15 bits or more, "
                    "or of 8 bits with a palette, shows them)", 20)
    assert game.find_window() is None, "a window opened on the display it cannot show"

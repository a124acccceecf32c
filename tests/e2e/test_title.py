"""The real program, started from another folder, opens its window on the title screen: the very
dark green test frame, the first block image at (5, 5) and the six pale-blue test lines. Escape
ends it with exit code 0."""

import pytest

from harness import PALE_BLUE, TITLE_GREEN, object_picture


@pytest.fixture
def title(e2e):
    server = e2e.xserver()
    game = e2e.start_game(server)
    game.wait_window()
    return game, game.wait_title()


def test_title_screen_pictures(title):
    game, shot = title
    for point in [(600, 400), (320, 300), (2, 470), (630, 2), (60, 200)]:
        shot.check_colour(point, TITLE_GREEN, 8, "the background")
    # The block image of colour 1 at (5, 5), as the art generator drew it.
    points = [(16, 16), (0, 0), (31, 31), (8, 24), (24, 8)]
    shot.check_art(object_picture("block_1"), (5, 5), points, 10, "block_1")
    game.escape_ends_game()


@pytest.mark.parametrize("line", range(6))
def test_title_lines_are_pale_blue(title, line):
    # The lines "prueba: %i" at x 100, y 32 + 15 i: each 8-pixel band holds pale-blue glyphs.
    _, shot = title
    box = (100, 32 + 15 * line, 112, 8)
    n = shot.count_near(box, PALE_BLUE, 10)
    assert n >= 40, (
        f"line {line} in {box}: expected at least 40 pale-blue pixels, found {n}; its commonest "
        f"colours are {shot.commonest(box)}"
    )


@pytest.mark.parametrize("box", [(100, 40, 112, 7), (100, 115, 112, 40), (300, 32, 200, 90)])
def test_no_text_between_or_beside_the_lines(title, box):
    _, shot = title
    n = shot.count_near(box, PALE_BLUE, 10)
    assert n == 0, f"expected no pale-blue pixel in {box}, found {n} ({shot.commonest(box)})"

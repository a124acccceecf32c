"""A game in the real window: a key on the title screen starts it and the composed playfield
shows (panel frames, goal bars, the score panel's 0, the clock's start picture, the preview);
Down lands the piece in column 7; Escape returns to the title screen; a second game played on
until column 7 overflows returns there too; Escape on the title screen ends the program with
code 0."""

import time

from harness import GOAL_RED, WaitTimeout, object_picture, wait_until

GLYPH_RED = (206, 20, 16)  # the digits of the score panel
PANEL_DARK = (16, 20, 16)  # the score panel's background
DASH_YELLOW = (255, 255, 132)  # the stack-height marker's dashes

# Pieces of art on the playfield: (object, corner x, corner y, pixel x, pixel y of the object).
ART = [
    ("edge_across", 512, 272, 16, 8),
    ("edge_across", 576, 320, 16, 8),
    ("edge_down", 496, 288, 8, 16),
    ("edge_down", 608, 416, 8, 16),
    ("edge_across", 544, 448, 16, 8),
    ("edge_across", 512, 400, 16, 8),
    ("board_well", 0, 0, 300, 300),  # the well
    ("board_well", 0, 0, 28, 200),  # its rim
    ("clock_start", 512, 416, 48, 16),
    ("clock_start", 512, 416, 10, 10),
    ("clock_start", 512, 416, 80, 25),
    ("clock_start", 512, 416, 3, 3),
]


def block_points():
    """The four block images, as their pixels (16,16) and (20,24)."""
    pictures = [object_picture(f"block_{c}") for c in (1, 2, 3, 4)]
    return [(p.getpixel((16, 16)), p.getpixel((20, 24))) for p in pictures]


def block_at(shot, blocks, x, y):
    """Whether some block image stands with its corner at (x, y)."""
    a, b = shot.pixel(x + 16, y + 16), shot.pixel(x + 20, y + 24)
    return any(shot_near(a, pa) and shot_near(b, pb) for pa, pb in blocks)


def shot_near(found, want):
    return all(abs(f - w) <= 10 for f, w in zip(found, want))


def playfield_faults(shot, blocks):
    """What the first picture of a game shows wrong, a line each."""
    faults = []
    for point in [(10, 399), (470, 399)]:
        if not shot.is_near(point, GOAL_RED, 10):
            faults.append(f"goal bar at {point}: found {shot.pixel(*point)}")
    for box in [(0, 380, 32, 14), (448, 406, 32, 14)]:
        n = shot.count_near(box, GOAL_RED, 10)
        if n:
            faults.append(f"{n} goal-bar pixels above or below the bar in {box}")
    for name, x, y, ax, ay in ART:
        want = object_picture(name).getpixel((ax, ay))
        found = shot.pixel(x + ax, y + ay)
        if not shot_near(found, want):
            faults.append(f"{name} at ({x},{y}), its pixel ({ax},{ay}): expected about {want}, "
                          f"found {found}")
    # The score panel at rest shows a single 0 in its last place.
    n_last = shot.count_near((592, 288, 16, 32), GLYPH_RED, 30)
    n_rest = shot.count_near((512, 288, 80, 32), GLYPH_RED, 30)
    if n_last < 20 or n_rest:
        faults.append(f"score panel: expected a 0 in its last place (20 or more glyph pixels, none "
                      f"elsewhere), found {n_last} there and {n_rest} elsewhere")
    if not shot.is_near((530, 300), PANEL_DARK, 10):
        faults.append(f"score panel background at (530,300): found {shot.pixel(530, 300)}")
    for i in (1, 2, 3):
        if not block_at(shot, blocks, 512, 32 * i):
            faults.append(f"no preview block {i} at (512,{32 * i})")
    n = shot.count_near((1, 12, 48, 28), (0, 0, 8), 6)
    if n < 20:
        faults.append(f"the counter lines in (1,12,48,28): expected 20 or more pixels of their "
                      f"colour, found {n}")
    return faults


def test_a_game_from_title_to_overflow(e2e):
    blocks = block_points()
    game = e2e.start_on_title(e2e.xserver())

    # A key starts a game, whose first picture is the composed playfield.
    shot = game.start_a_game()
    faults = playfield_faults(shot, blocks)
    assert not faults, "the playfield:\n" + "\n".join(faults)

    # Down lands the piece in column 7, and nothing beside it.
    def landed():
        picture = game.shot()
        return picture if block_at(picture, blocks, 224, 416) else None

    game.key_down("Down")
    try:
        wait_until(landed, 3, "block at the bottom of column 7 while Down is held")
    except WaitTimeout:
        pass  # it may land after Down is let go
    game.key_up("Down")
    shot = wait_until(landed, 15, "block at the bottom of column 7")
    levels = 0
    while levels < 7 and block_at(shot, blocks, 224, 448 - 32 * (levels + 1)):
        levels += 1
    print(f"column 7 shows {levels} block(s) from the floor up")
    beside = [x for x in (192, 256) if block_at(shot, blocks, x, 416)]
    assert not beside, f"a block at the bottom of the columns at x {beside}, beside column 7"

    # Escape returns to the title screen, also when it comes while the landing resolves.
    game.key("Escape")
    game.wait_title(15)

    # A second game, played on until column 7 overflows. Down goes in short pulses while the
    # stack is low (the marker's dashes still below level 3); then every piece falls by itself
    # into column 7 until one no longer fits.
    shot = game.start_a_game()
    deadline = time.monotonic() + 20
    while (time.monotonic() < deadline and shot is not None
           and shot.count_near((32, 373, 416, 100), DASH_YELLOW, 10) > 0):
        game.key("Down", seconds=0.4)
        shot = game.on_playfield()
    game.wait_title(120)
    game.escape_ends_game()

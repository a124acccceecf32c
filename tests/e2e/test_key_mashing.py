"""A minute of random keys in the real window, from the title screen through several games:
slides, Up and Down held and released, letters, space, pairs of keys at once, and Escape (sent
only while a game shows with every column low enough that no landing can end the game first, and
then nothing until the title shows, since Escape on the title screen ends the program); a game
that lasts past a fifth of the run is ended by dropping pieces straight down until one
overflows. Then the close button. The program must not crash, must end with exit code 0, and its
resident memory must stay within 1 MiB once the first game is over. CHROMAFALL_E2E_MASH_SECONDS
sets how long."""

import os
import string
import time

from PIL import ImageChops

from harness import wait_until

SECONDS = int(os.environ.get("CHROMAFALL_E2E_MASH_SECONDS", "60"))
# The level-8 row of the board. While it shows nothing but the empty well, every column holds at
# most 7 blocks and the next landing fits whatever the piece.
BAND = (32, 192, 32 + 416, 192 + 32)


def band_changes(shot, empty):
    """How many channel values of the level-8 row differ from the empty well's."""
    diff = ImageChops.difference(shot.image.crop(BAND), empty)
    return sum(1 for pixel in diff.getdata() for c in pixel if c)


class Masher:
    def __init__(self, e2e, game):
        self.game, self.rng = game, e2e.rng
        self.escapes = 0
        self.empty_band = None

    def pause(self, most):
        time.sleep(self.rng.randint(0, most) / 100)

    def tap(self, key):
        self.game.key_down(key)
        self.pause(12)
        self.game.key_up(key)

    def hold(self, key, seconds):
        self.game.key(key, seconds=seconds)

    def game_keys(self, shot):
        rng = self.rng
        roll = rng.randrange(100)
        if roll < 25:
            self.tap(rng.choice(["Left", "Right"]))
        elif roll < 40:
            self.game.key_down("Down")
            self.pause(60)
            if rng.randrange(2):
                self.tap("Left")
            self.pause(60)
            self.game.key_up("Down")
        elif roll < 52:
            self.hold("Up", rng.randint(2, 8) / 10)
        elif roll < 66:
            self.tap(rng.choice(string.ascii_lowercase))
        elif roll < 72:
            self.tap("space")
        elif roll < 80:
            self.game.key_down("Left", "Right")
            self.pause(20)
            self.game.key_up("Right", "Left")
        elif roll < 85:
            self.game.key_down("Up", "Down")
            self.pause(40)
            self.game.key_up("Down", "Up")
        elif roll < 95:
            if band_changes(shot, self.empty_band) <= 30:
                self.tap("Escape")
                self.escapes += 1
                # The game ends once its landing has resolved, which takes a while after a
                # clear. Nothing more is sent until then: a second Escape that came after the
                # title opened would end the program.
                wait_until(lambda: self.game.on_title() or not self.game.running(), 30,
                           "title screen after Escape in a game")
        else:
            self.pause(20)

    def title_keys(self):
        rng = self.rng
        choice = rng.randrange(4)
        if choice == 0:
            self.tap("space")
        elif choice == 1:
            self.tap(rng.choice(string.ascii_lowercase))
        elif choice == 2:
            self.hold("Down", rng.randint(1, 9) / 10)
        else:
            self.tap(rng.choice(["Left", "Up"]))


def test_a_minute_of_random_keys(e2e):
    game = e2e.start_on_title(e2e.xserver())
    masher = Masher(e2e, game)
    game.pointer_over()
    state, games, games_over = "title", 0, 0
    game_start = 0
    samples, sample_log = [], []
    start = time.monotonic()
    next_sample = start
    while time.monotonic() - start < SECONDS and game.running():
        if game.on_title():
            if state == "game":
                games_over += 1
                state = "title"
            masher.title_keys()
        else:
            shot = game.on_playfield()
            if shot:
                if state == "title":
                    games += 1
                    state = "game"
                    game_start = time.monotonic()
                    # The first picture of a game shows the empty well: the piece is still
                    # above it.
                    if masher.empty_band is None:
                        masher.empty_band = shot.image.crop(BAND)
                # A game that has gone on for long is brought to its end: pieces dropped
                # straight down stack up in the middle column until one no longer fits.
                if time.monotonic() - game_start > SECONDS / 5:
                    masher.hold("Down", 0.8)
                else:
                    masher.game_keys(shot)
        if time.monotonic() >= next_sample:
            rss = game.rss_kb()
            sample_log.append(f"{int(time.monotonic() - start)}s:{rss}kB({state})")
            if games_over >= 1 and rss is not None:
                samples.append(rss)
            next_sample = time.monotonic() + 2
    print("RSS samples:", " ".join(sample_log))
    print(f"{games} games started, {games_over} ended, {masher.escapes} Escape presses in games")

    assert game.running(), (
        f"the program ended during the mashing: status {game.wait_exit(5)}, stderr "
        f"{game.stderr()!r}"
    )
    assert games >= 3, f"expected several games in {SECONDS} s, found {games} started"
    assert len(samples) >= 5, f"expected 5 or more memory samples after the first game, found " \
                              f"{len(samples)}"
    assert max(samples) - min(samples) <= 1024, (
        f"resident memory after the first game grew: {len(samples)} samples, "
        f"{min(samples)}..{max(samples)} kB"
    )
    assert game.find_window(), "no window to close"
    game.close()
    game.check_exit(0, "", 10, "the close button after the mashing")

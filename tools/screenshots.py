"""Remakes the README's screenshots from the real program in a private Xvfb:

    docs/screenshots/title.png          the title screen
    docs/screenshots/clear.png          a game with a clear under way: bursts, popups, particles
    docs/screenshots/title-picture.png  the title picture on the opening yellow-green

The game is seeded from the clock, so the script plays it (pieces slid and dropped with held
keys) and grabs frames until one shows a clear in full swing, within a time limit.

Usage: tools/screenshots.sh [program]   (default: build/chromafall; needs Xvfb, ImageMagick,
python3-xlib, python3-pil and python3-pytest, which tools/setup.sh --tests installs)

Settings from the environment: SCREENSHOT_SECONDS, how long to play for a clear before giving up
(180); SCREENSHOT_WARM_UP, how long to play before frames count, so that the clock has moved on
(40, within those seconds); SCREENSHOT_DEBUG, when set, a line on every frame weighed. Exit
codes: 0 when the pictures are written, 1 on a failure (a line "FAIL: ..." says which), 130 when
stopped by a signal.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent.parent


def log(text):
    print(text, file=sys.stderr, flush=True)


class Abort(Exception):
    """A fault that leaves nothing further worth doing: its text follows "FAIL: "."""


try:
    sys.path.insert(0, str(HERE / "tests" / "e2e"))
    import harness
    from Xlib import X, display
    from Xlib.ext import xtest
except ImportError as e:
    log(f"FAIL: missing Python module: {e.name} (tools/setup.sh --tests installs it)")
    sys.exit(1)


def tool(name):
    """The real ImageMagick, not a stand-in that may come first on PATH."""
    path = f"/usr/bin/{name}"
    return path if os.access(path, os.X_OK) else name


CONVERT = tool("convert")
IMPORT = tool("import")


def seconds_setting(name, default):
    text = os.environ.get(name, "")
    if not text:
        return default
    if not text.isdigit():
        raise Abort(f"{name} must be a whole number of seconds, not '{text}'")
    return int(text)


def convert(*args):
    """ImageMagick's convert; its output, or an Abort with what it said."""
    done = subprocess.run([CONVERT, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise Abort(f"convert failed: {done.stderr.strip()}")
    return done.stdout


def screenshot(server, path):
    """The whole screen as a PNG, written by ImageMagick's import as the pictures in the tree
    were: the same pixels give the same bytes. False when it could not be taken."""
    done = subprocess.run([IMPORT, "-window", "root", str(path)], env=server.env(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0


# The board area of a frame, and the colour of a burst's ring.
BOARD = "416x448+32+0"
BURST_YELLOW = "rgb(255,255,0)"


def count_colour(path, colour, fuzz):
    """Pixels of the board area near the colour."""
    return int(convert(str(path), "-crop", BOARD, "+repage", "-fuzz", f"{fuzz}%", "-fill", "black",
                       "+opaque", colour, "-fill", "white", "-opaque", colour,
                       "-format", "%[fx:round(mean*w*h)]", "info:"))


def make_glints(path):
    """The gems' own glints, blacked out of the board area: in every cell the upper-left glint
    and the rare gem's two others."""
    draw = []
    for y in range(0, 448, 32):
        for x in range(0, 416, 32):
            draw.append(f"rectangle {x + 2},{y + 2} {x + 4},{y + 4}")
            draw.append(f"rectangle {x + 27},{y + 27} {x + 29},{y + 29}")
            draw.append(f"point {x + 16},{y + 2}")
    convert("-size", "416x448", "xc:white", "-fill", "black", "-draw", " ".join(draw) + " ",
            str(path))


def count_sparks(path, glints):
    """White pixels of the board area away from every burst (each burst's yellow ring widened
    to cover its white heart) and from the gems' glints: particles in flight and popups."""
    return int(convert(
        str(path), "-crop", BOARD, "+repage",
        "(", "-clone", "0", "-fuzz", "8%", "-fill", "black", "+opaque", BURST_YELLOW,
        "-fill", "white", "-opaque", BURST_YELLOW, "-morphology", "Dilate", "Disk:9", "-negate",
        ")",
        "(", "-clone", "0", "-fuzz", "3%", "-fill", "black", "+opaque", "white", "-fill", "white",
        "-opaque", "white", ")",
        "-delete", "0", "-compose", "Multiply", "-composite", str(glints), "-compose", "Multiply",
        "-composite", "-format", "%[fx:round(mean*w*h)]", "info:"))


class Player(threading.Thread):
    """Slides each piece from the middle column to one column after another across the board
    (a column takes about 0.16 s of a held arrow) and drops it, until stopped; any key on the
    title screen starts the next game when one ends. Its keys go through a connection of its
    own, as the pictures are read through the harness's."""

    OFFSETS = (0, -3, 3, -6, 6, -1, 1, -4, 4, -2, 2, -5, 5)

    def __init__(self, server):
        super().__init__(daemon=True)
        self.conn = display.Display(server.display)
        self.stopping = threading.Event()
        self.held = set()

    def _send(self, kind, name):
        code = self.conn.keysym_to_keycode(harness._keysym(name))
        xtest.fake_input(self.conn, kind, code)
        self.conn.sync()
        if kind == X.KeyPress:
            self.held.add(name)
        else:
            self.held.discard(name)

    def _hold(self, name, seconds):
        self._send(X.KeyPress, name)
        self.stopping.wait(seconds)
        self._send(X.KeyRelease, name)

    def run(self):
        i = 0
        try:
            while not self.stopping.is_set():
                n = self.OFFSETS[i % len(self.OFFSETS)]
                xtest.fake_input(self.conn, X.MotionNotify, x=320, y=240)
                self._hold("Left" if n < 0 else "Right", 0.05 + abs(n) * 0.16)
                self._hold("Down", 1.6)
                i += 1
        finally:
            for name in list(self.held):
                self._send(X.KeyRelease, name)
            self.conn.close()

    def stop(self):
        self.stopping.set()
        self.join()


def best_clear(server, tmp, limit, warm_up, debug):
    """Frames with bursts in view are weighed by their bursts and, above all, by the particles
    and popups around them; returns the best (its path) and whether it was in full swing, a
    frame full of both, which ends the search. None when no frame showed a clear."""
    glints = tmp / "glints.png"
    make_glints(glints)
    frame_path = tmp / "frame.png"
    best_path = tmp / "best.png"
    best = -1
    deadline = time.monotonic() + limit
    time.sleep(warm_up)
    frame = 0
    while time.monotonic() < deadline:
        frame += 1
        if not screenshot(server, frame_path):
            continue
        yellow = count_colour(frame_path, BURST_YELLOW, 8)
        if yellow < 300:
            continue
        sparks = count_sparks(frame_path, glints)
        score = min(yellow, 1500) + 2 * sparks
        if debug:
            log(f"frame {frame}: burst yellow {yellow}, sparks {sparks}")
        if score > best:
            best = score
            shutil.copyfile(frame_path, best_path)
        if yellow >= 700 and sparks >= 400:
            return best_path, True
    return (best_path, False) if best >= 0 else None


def make_screenshots(program, out, tmp):
    limit = seconds_setting("SCREENSHOT_SECONDS", 180)
    warm_up = seconds_setting("SCREENSHOT_WARM_UP", 40)
    debug = bool(os.environ.get("SCREENSHOT_DEBUG"))
    for name in ("Xvfb", CONVERT, IMPORT):
        if shutil.which(name) is None:
            raise Abort(f"missing tool: {name}")
    if not program.exists():
        raise Abort(f"no program at {program}")
    program = program.resolve()
    if not (program.is_file() and os.access(program, os.X_OK)):
        raise Abort(f"not an executable: {program}")
    os.environ["CHROMAFALL_E2E_PROGRAM"] = str(program)
    out.mkdir(parents=True, exist_ok=True)

    e2e = harness.Harness(tmp, "screenshots")
    player = None
    try:
        server = e2e.xserver()
        log(f"Xvfb on {server.display}")
        game = e2e.start_game(server, program=program)
        game.wait_window(20)

        # The title screen, once its test lines have settled.
        game.wait_title()
        log("ok: title frame shown")
        time.sleep(2)
        shot = tmp / "shot.png"
        if not screenshot(server, shot):
            raise Abort("cannot take a screenshot")
        shutil.copyfile(shot, out / "title.png")
        log(f"wrote {out / 'title.png'}")

        game.key("space")
        try:
            game.wait_playfield(10)
        except harness.WaitTimeout:
            raise Abort("no playfield after a key on the title screen") from None
        player = Player(server)
        player.start()
        found = best_clear(server, tmp, limit, warm_up, debug)
        player.stop()
        player = None
        if found is None:
            raise Abort(f"no clear seen in {limit} s of play")
        best, full_swing = found
        if not full_swing:
            log(f"no frame in full swing within {limit} s; keeping the best seen")
        shutil.copyfile(best, out / "clear.png")
        log(f"wrote {out / 'clear.png'}")

        # The title picture is on screen only until the first title frame covers it, so it is
        # shown as the generator drew it, on the title screen's yellow-green at (5, 5).
        try:
            art = harness.build_path("art", f"obj{harness.object_number('title_picture'):02d}.bmp")
            convert("-size", "640x480", "xc:rgb(128,255,0)", "(", str(art), "-transparent",
                    "rgb(255,0,255)", ")", "-geometry", "+5+5", "-composite",
                    "-define", "png:exclude-chunks=date,time", str(out / "title-picture.png"))
            log(f"wrote {out / 'title-picture.png'}")
        except (Abort, harness.pytest.fail.Exception, OSError) as e:
            log(f"title-picture.png not written: {e}")

        # Escape ends the game (it is read while a piece falls), and Escape on the title screen
        # quits.
        for _ in range(6):
            try:
                game.key("Escape")
            except harness.error.XError:
                pass  # the window has just gone: the program is ending
            if game.wait_exit(2) is not None:
                return
        raise Abort("the game did not end after Escape, six times")
    except (AssertionError, harness.pytest.fail.Exception) as e:
        raise Abort(f"{e}\n{e2e.report()}") from None
    finally:
        if player is not None:
            player.stop()
        e2e.finish()


def main(args):
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)
    program = Path(args[0] if args else HERE / "build" / "chromafall")
    tmp = Path(tempfile.mkdtemp(prefix="chromafall-screenshots-"))
    try:
        make_screenshots(program, HERE / "docs" / "screenshots", tmp)
        return 0
    except Abort as e:
        log(f"FAIL: {e}")
        return 1
    except KeyboardInterrupt:
        return 130
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

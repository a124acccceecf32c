"""Fixtures for the real-window tests: a private X server per test, a window manager when asked,
the game started from a folder of its own with its output captured, its window found through
python-xlib, keys sent through XTEST, and pixels read from one picture in memory.

Load it from a folder's conftest.py::

    import sys, pathlib
    sys.path.insert(0, str(pathlib.Path(__file__).parents[N] / "tests" / "e2e"))
    from harness import *  # noqa: F401,F403 (the fixtures and the failure report)

and run the files through ``python3 harness.py FILE...`` (what CTest does), or
``python3 -m pytest FILE...``. The paths come from the environment:

    CHROMAFALL_E2E_PROGRAM     the built program (its folder is the build's: ku32.dat, art/,
                               include/data/objects.h, icons/, dist/)
    CHROMAFALL_E2E_FAIL_ALLOC  the preloadable allocator that fails one allocation
    CHROMAFALL_E2E_SEED        the seed of every random choice (drawn and printed when unset)
    CHROMAFALL_E2E_KEEP        where a failing test keeps its pictures (else a fresh folder in
                               the temporary folder); the failure names it

A test asks for the ``e2e`` fixture (a :class:`Harness`) and starts what it needs through it::

    def test_escape(e2e):
        server = e2e.xserver()                   # 640x480, 24 bits; e2e.xserver((800, 600), 16)
        game = e2e.start_game(server)
        game.wait_title()
        game.key("Escape")
        game.check_exit(0)

Everything started through the harness is stopped when the test ends, however it ends. Tests
run side by side (CTest runs the files in parallel, and other builds may run on the machine): each
X server picks a free display itself (-displayfd), each test's files are under its own
``e2e.tmp``, processes are known by the pid the harness started and reaped, never by name.

Waits poll with a deadline (:func:`wait_until`), never sleep and then check. A failure says what
was expected and what was found, and the report adds, for every X server and game of the test,
the windows on the display, what the game wrote and where each of its threads waits; the pictures
the test took are written to a folder that the report names.
"""

import contextlib
import os
import random
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

import pytest
from PIL import Image, ImageChops, ImageMath
from Xlib import X, XK, Xatom, Xutil, display, error
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

__all__ = [
    "Game",
    "Harness",
    "Picture",
    "WaitTimeout",
    "XServer",
    "build_path",
    "e2e",
    "near",
    "object_number",
    "object_picture",
    "program_path",
    "pytest_runtest_makereport",
    "run_cases",
    "wait_until",
    "TITLE_GREEN",
    "GOAL_RED",
    "PALE_BLUE",
]

# The title screen's test frame, makecol(12, 25, 0) at 16 bits.
TITLE_GREEN = (8, 24, 0)
# The goal bars of a game's playfield.
GOAL_RED = (255, 32, 33)
# The title's test lines, makecol(200, 200, 255) at 16 bits.
PALE_BLUE = (200, 200, 255)
# Where the title's frame and a playfield's left goal bar are looked for, in the window.
TITLE_POINT = (600, 400)
PLAYFIELD_POINT = (10, 399)


# ---- Paths of the build -------------------------------------------------------------------------


def program_path():
    """The built program, from CHROMAFALL_E2E_PROGRAM; the test fails when it is missing."""
    path = os.environ.get("CHROMAFALL_E2E_PROGRAM", "")
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"CHROMAFALL_E2E_PROGRAM names no program: '{path}'")
    return Path(path).resolve()


def build_path(*parts):
    """A path in the build folder, the program's own folder (read only to the tests)."""
    return program_path().parent.joinpath(*parts)


def older_server_env():
    """The environment that makes the game take its X server for one older than MIT-SHM 1.2
    (a preloaded library lowers the version the server answers): it then shares its frame as a
    system segment, not as a descriptor."""
    return {"LD_PRELOAD": str(build_path("tests", "libshm_version_1_1.so"))}


def system_segments():
    """{id: (mode, creator's pid, attachments)} of every system segment of this IPC namespace
    (the mode with the system's own flags)."""
    found = {}
    for line in Path("/proc/sysvipc/shm").read_text().splitlines()[1:]:
        fields = line.split()
        found[int(fields[1])] = (int(fields[2], 8), int(fields[4]), int(fields[6]))
    return found


def fail_alloc_path():
    """The preloadable allocator (CHROMAFALL_E2E_FAIL_ALLOC); the test fails when it is missing."""
    path = os.environ.get("CHROMAFALL_E2E_FAIL_ALLOC", "")
    if not path or not os.path.isfile(path):
        pytest.fail(f"CHROMAFALL_E2E_FAIL_ALLOC names no allocator: '{path}'")
    return Path(path).resolve()


def object_number(name):
    """The number of the datafile's object obj_NAME, from the header the art tool wrote."""
    header = build_path("include", "data", "objects.h")
    prefix = f"constexpr int obj_{name} = "
    for line in header.read_text().splitlines():
        if line.startswith(prefix):
            return int(line[len(prefix) :].split(";")[0])
    pytest.fail(f"no object obj_{name} in {header}")


def object_picture(name):
    """The picture the art tool drew for obj_NAME, as RGB."""
    path = build_path("art", f"obj{object_number(name):02d}.bmp")
    if not path.is_file():
        pytest.fail(f"no generated artwork at {path}")
    with Image.open(path) as picture:
        return picture.convert("RGB")


# ---- Waits --------------------------------------------------------------------------------------


class WaitTimeout(AssertionError):
    """A wait whose deadline passed: says what was awaited and what was found last."""


def wait_until(check, seconds, what, found=None, interval=0.05):
    """Calls check() until it returns a true value, and returns that value. When `seconds` pass
    first, raises WaitTimeout "no WHAT within S s", with found() (what is there instead) when
    given. The deadline is on the monotonic clock; a busy machine only makes the calls fewer."""
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            message = f"no {what} within {seconds} s"
            if found is not None:
                message += f"; found {found()}"
            raise WaitTimeout(message)
        time.sleep(interval)


# ---- Colours and pictures -----------------------------------------------------------------------


def near(a, b, tolerance):
    """Whether two colours (R, G, B) differ by at most `tolerance` in every channel."""
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def colour_text(colour):
    return " ".join(str(c) for c in colour)


class Picture:
    """One picture taken of the screen, in memory, as RGB. Its coordinates are those of the area
    it shows (the game's window, for Game.shot), which stands at `origin` on the screen."""

    def __init__(self, image, origin=(0, 0), name="screen"):
        self.image = image
        self.origin = origin
        self.name = name

    @property
    def size(self):
        return self.image.size

    def holds(self, x, y):
        return 0 <= x < self.image.width and 0 <= y < self.image.height

    def pixel(self, x, y):
        """(R, G, B) at (x, y)."""
        if not self.holds(x, y):
            w, h = self.size
            raise AssertionError(f"({x},{y}) is outside the picture {self.name}, {w}x{h}")
        return self.image.getpixel((x, y))[:3]

    def where(self, x, y):
        """(x, y) in words, with its place on the screen when that differs."""
        ox, oy = self.origin
        if (ox, oy) == (0, 0):
            return f"({x},{y})"
        return f"({x},{y}) of the window, ({x + ox},{y + oy}) on the screen"

    def is_near(self, point, colour, tolerance):
        """Whether the pixel at the point is near the colour (False outside the picture: a
        window that has not yet taken its size)."""
        return self.holds(*point) and near(self.pixel(*point), colour, tolerance)

    def count_near(self, box, colour, tolerance):
        """How many pixels of the box (x, y, width, height) are near the colour."""
        x, y, w, h = box
        region = self.image.crop((x, y, x + w, y + h))
        return sum(1 for p in region.getdata() if near(p, colour, tolerance))

    def commonest(self, box, count=3):
        """The commonest colours of the box (x, y, width, height), in words: 'R G B xN, ...'."""
        x, y, w, h = box
        colours = self.image.crop((x, y, x + w, y + h)).getcolors(w * h) or []
        colours.sort(reverse=True)
        return ", ".join(f"{colour_text(c[:3])} x{n}" for n, c in colours[:count])

    def check_colour(self, point, colour, tolerance, what):
        """Fails, saying what was found where, unless the pixel is near the colour."""
        found = self.pixel(*point)
        assert near(found, colour, tolerance), (
            f"{what} at {self.where(*point)}: expected about {colour_text(colour)} "
            f"(within {tolerance}), found {colour_text(found)}"
        )

    def check_art(self, picture, corner, points, tolerance, what):
        """Fails unless `picture` (an RGB image) stands with its corner at `corner`, as seen at
        each point (x, y) of it."""
        cx, cy = corner
        for ax, ay in points:
            self.check_colour(
                (cx + ax, cy + ay),
                picture.getpixel((ax, ay))[:3],
                tolerance,
                f"{what}, its pixel ({ax},{ay}),",
            )

    def differing(self, other, tolerance, leave_out=None):
        """(count, largest): how many pixels differ from `other` (of the same size) by more than
        `tolerance` in a channel, and the largest difference; `leave_out` is a box (x0, y0, x1,
        y1) not compared."""
        diff = ImageChops.difference(self.image.convert("RGB"), other.image.convert("RGB"))
        r, g, b = diff.split()
        most = ImageChops.lighter(ImageChops.lighter(r, g), b)
        if leave_out is not None:
            most.paste(0, leave_out)
        largest = most.getextrema()[1]
        over = sum(most.histogram()[tolerance + 1 :])
        return over, largest

    def save(self, folder):
        path = Path(folder) / f"{self.name}.png"
        self.image.save(path)
        return path


# ---- The X server -------------------------------------------------------------------------------

_environ_lock = threading.Lock()


def _keysym(name):
    aliases = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}
    keysym = XK.string_to_keysym(aliases.get(name, name))
    if keysym == 0:
        raise ValueError(f"no such key: {name}")
    return keysym


def _ignore_x_error(*_):
    pass


class XServer:
    """A private Xvfb of any size and depth on a display it picks itself (-displayfd), and this
    test's connection to it. `size` is (width, height), `depth` the bits of its one screen, `args`
    further options of Xvfb, `auth` an X authority file the harness's own connection uses,
    `prefix` words Xvfb is started behind (such as `unshare --ipc`, which must exec it in place).
    Started by Harness.xserver; stop() ends it (the harness does so at the end of the test)."""

    def __init__(self, folder, size=(640, 480), depth=24, args=(), auth=None, prefix=()):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.size = tuple(size)
        self.depth = depth
        self.auth = auth
        self.wm = None
        self.paused = False
        self._log = self.folder / "xvfb.log"
        read_end, write_end = os.pipe()
        try:
            with open(self._log, "wb") as log:
                self.process = subprocess.Popen(
                    [*prefix, "Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{size[0]}x{size[1]}x{depth}", "-nolisten", "tcp", "-noreset", *args],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,),
                )
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready = select.select([read_end], [], [], max(left, 0))[0] if left > 0 else []
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.stop()
                    raise AssertionError(f"Xvfb did not start: {self.log_tail()}")
                number += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        self.display = f":{int(number)}"
        try:
            self.conn = self._connect()
        except BaseException:
            # No one else holds this server yet: it must not outlive a connection that failed.
            self.stop()
            raise

    def _local_authority(self):
        """The cookie of the `auth` file again, for this host and display: python-xlib reads no
        entry of the wild family, which the game's Xlib takes for any display."""
        data = Path(self.auth).read_bytes()
        fields, at = [], 2
        for _ in range(4):  # address, display number, name, data, after the family
            length = int.from_bytes(data[at : at + 2], "big")
            fields.append(data[at + 2 : at + 2 + length])
            at += 2 + length
        _, _, name, cookie = fields
        entry = b"\x01\x00"  # FamilyLocal
        for field in (socket.gethostname().encode(), self.display[1:].encode(), name, cookie):
            entry += len(field).to_bytes(2, "big") + field
        path = self.folder / "harness.auth"
        path.write_bytes(entry)
        return path

    def _connect(self):
        with _environ_lock:
            saved = os.environ.get("XAUTHORITY")
            if self.auth:
                os.environ["XAUTHORITY"] = str(self._local_authority())
            try:
                conn = display.Display(self.display)
            finally:
                if self.auth:
                    if saved is None:
                        os.environ.pop("XAUTHORITY", None)
                    else:
                        os.environ["XAUTHORITY"] = saved
        conn.set_error_handler(_ignore_x_error)
        return conn

    def log_tail(self):
        try:
            return " | ".join(self._log.read_text(errors="replace").splitlines()[-5:])
        except OSError:
            return ""

    def env(self):
        """The environment of a program on this display."""
        env = dict(os.environ, DISPLAY=self.display)
        if self.auth:
            env["XAUTHORITY"] = str(self.auth)
        return env

    @property
    def root(self):
        return self.conn.screen().root

    def running(self):
        return self.process.poll() is None

    def pause(self):
        """Stops the server (SIGSTOP): it answers nothing until resume()."""
        self.process.send_signal(signal.SIGSTOP)
        self.paused = True

    def resume(self):
        self.process.send_signal(signal.SIGCONT)
        self.paused = False

    def kill(self, sig=signal.SIGKILL):
        """Ends the server with a signal, as a crash or a logout would, and reaps it."""
        if self.running():
            self.process.send_signal(sig)
            if sig != signal.SIGKILL:
                self.process.send_signal(signal.SIGCONT)
        self.process.wait()

    def stop(self):
        """Ends the server (and with it its window manager)."""
        if self.wm is not None and self.wm.poll() is None:
            self.wm.kill()
            self.wm.wait()
        if self.running():
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    # -- window manager --

    def start_window_manager(self):
        """openbox, with a home of its own; returns once it manages the screen."""
        home = self.folder / "home"
        home.mkdir(exist_ok=True)
        log = open(self.folder / "openbox.log", "wb")
        self.wm = subprocess.Popen(
            ["openbox"], env=dict(self.env(), HOME=str(home)), stdin=subprocess.DEVNULL,
            stdout=log, stderr=log,
        )
        log.close()
        check = self.conn.intern_atom("_NET_SUPPORTING_WM_CHECK")

        def managed():
            if self.wm.poll() is not None:
                raise AssertionError(
                    f"openbox ended with {self.wm.returncode}: "
                    f"{(self.folder / 'openbox.log').read_text(errors='replace')[-400:]}"
                )
            prop = self.root.get_full_property(check, Xatom.WINDOW)
            return prop is not None and len(prop.value) > 0

        wait_until(managed, 15, "window manager on the screen")
        # It takes over the screen a while before it manages windows, and a window mapped in
        # between is never managed: a window of ours is mapped again and again until it is in
        # the list of clients, before the game's may come.
        clients = self.conn.intern_atom("_NET_CLIENT_LIST")
        probe = self.make_window("harness probe")
        asked = [time.monotonic()]

        def listed():
            prop = self.root.get_full_property(clients, Xatom.WINDOW)
            return prop is not None and probe.id in prop.value

        def managing():
            if listed():
                return True
            if time.monotonic() - asked[0] > 0.5 and self.map_state(probe) == "unmapped":
                probe.map()
                self.conn.sync()
                asked[0] = time.monotonic()
            return False

        wait_until(managing, 15, "window manager managing a window of ours",
                   found=lambda: (self.folder / "openbox.log").read_text(errors="replace")[-400:])
        probe.destroy()
        self.conn.sync()
        wait_until(lambda: not listed(), 15, "window manager letting go of our window")

    # -- windows --

    def windows(self):
        """Every window on the display, as (window, name), parents before children."""
        found = []

        def walk(window):
            try:
                children = window.query_tree().children
            except error.XError:
                return
            for child in children:
                try:
                    name = child.get_wm_name()
                except error.XError:
                    continue
                found.append((child, name))
                walk(child)

        walk(self.root)
        return found

    def find_window(self, name):
        """The first window named exactly `name`, or None."""
        for window, window_name in self.windows():
            if window_name == name:
                return window
        return None

    def check_no_window_left(self, name, seconds=10):
        """Fails when a window named `name` is still there `seconds` after the call: the server
        removes a program's windows once it has seen its connection close, which on a busy
        machine may come after the program has ended."""
        try:
            wait_until(lambda: self.find_window(name) is None, seconds, f"end of the {name} window")
        except WaitTimeout:
            left = self.find_window(name)
            if left is not None:
                raise AssertionError(f"a {name} window is left: 0x{left.id:x}") from None

    def describe_windows(self, limit=40):
        """The windows on the display, a line each: id, name, geometry, map state."""
        lines = []
        for window, name in self.windows()[:limit]:
            try:
                g = window.get_geometry()
                state = ("unmapped", "unviewable", "viewable")[window.get_attributes().map_state]
                lines.append(
                    f"  0x{window.id:x} {name!r} {g.width}x{g.height}+{g.x}+{g.y} {state}"
                )
            except error.XError:
                lines.append(f"  0x{window.id:x} {name!r} (gone)")
        return "\n".join(lines) or "  (none)"

    def map_state(self, window):
        """'viewable', 'unviewable', 'unmapped' or 'gone'."""
        try:
            return ("unmapped", "unviewable", "viewable")[window.get_attributes().map_state]
        except error.XError:
            return "gone"

    def origin(self, window):
        """Where the window's corner stands on the screen."""
        pos = window.translate_coords(self.root, 0, 0)
        return (-pos.x, -pos.y)

    def send_close(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it when the close button is clicked."""
        protocols = self.conn.intern_atom("WM_PROTOCOLS")
        delete = self.conn.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])
        )
        window.send_event(message, event_mask=0)
        self.conn.sync()

    def activate(self, window, seconds=10):
        """Asks the window manager to give the window the focus (_NET_ACTIVE_WINDOW), and waits
        until it has."""
        active = self.conn.intern_atom("_NET_ACTIVE_WINDOW")
        message = xevent.ClientMessage(
            window=window, client_type=active, data=(32, [2, X.CurrentTime, 0, 0, 0])
        )
        self.root.send_event(
            message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask
        )
        self.conn.sync()

        def is_active():
            prop = self.root.get_full_property(active, Xatom.WINDOW)
            return prop is not None and len(prop.value) and prop.value[0] == window.id

        wait_until(is_active, seconds, f"focus on window 0x{window.id:x}")

    def make_window(self, name, size=(200, 100)):
        """A window of this test's own, named and mapped, that takes the focus."""
        window = self.root.create_window(0, 0, size[0], size[1], 0, self.conn.screen().root_depth)
        window.set_wm_name(name)
        window.set_wm_hints(flags=Xutil.InputHint, input=1)  # the focus may come to it
        window.map()
        self.conn.sync()
        return window

    # -- input through XTEST --

    def pointer_to(self, x, y):
        xtest.fake_input(self.conn, X.MotionNotify, x=x, y=y)
        self.conn.sync()

    def key_down(self, *names):
        for name in names:
            code = self.conn.keysym_to_keycode(_keysym(name))
            xtest.fake_input(self.conn, X.KeyPress, code)
        self.conn.sync()

    def key_up(self, *names):
        for name in names:
            code = self.conn.keysym_to_keycode(_keysym(name))
            xtest.fake_input(self.conn, X.KeyRelease, code)
        self.conn.sync()

    def key(self, *names, seconds=0.1):
        """The keys pressed together, held for `seconds` as a person holds them (a bare tap
        can fall between two polls of the game), then released in reverse."""
        self.key_down(*names)
        time.sleep(seconds)
        self.key_up(*reversed(names))

    # -- pictures --

    def _masks(self, visual_id):
        for depth in self.conn.screen().allowed_depths:
            for visual in depth.visuals:
                if visual.visual_id == visual_id:
                    return visual
        raise AssertionError(f"no visual 0x{visual_id:x} on {self.display}")

    def read(self, drawable, box, visual_id, colormap_id):
        """The pixels of the box (x, y, width, height) of a drawable (a window, a pixmap) as an
        RGB image, through that visual and, for a palette, that colour map."""
        x, y, w, h = box
        reply = drawable.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
        depth = reply.depth
        form = next(f for f in self.conn.display.info.pixmap_formats if f.depth == depth)
        stride = ((w * form.bits_per_pixel + form.scanline_pad - 1) // form.scanline_pad
                  * form.scanline_pad // 8)
        data = reply.data
        visual = self._masks(visual_id)
        if visual.visual_class in (X.PseudoColor, X.StaticColor, X.GrayScale, X.StaticGray):
            cmap = self.conn.create_resource_object("colormap", colormap_id)
            palette = []
            for c in cmap.query_colors(list(range(1 << depth))):
                palette += [c.red >> 8, c.green >> 8, c.blue >> 8]
            image = Image.frombytes("P", (w, h), data, "raw", "P", stride)
            image.putpalette(palette)
            return image.convert("RGB")
        raw = {32: "I;32", 16: "I;16", 8: "L"}[form.bits_per_pixel]
        whole = Image.frombytes("I", (w, h), data, "raw", raw, stride)
        channels = []
        for mask in (visual.red_mask, visual.green_mask, visual.blue_mask):
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            channel = ImageMath.eval(f"((a >> {shift}) & {top}) * 255 / {top}", a=whole)
            channels.append(channel.convert("L"))
        return Image.merge("RGB", channels)

    def read_bitmap(self, pixmap, size):
        """A pixmap of depth 1 (a mask) as an image of mode "1"."""
        w, h = size
        reply = pixmap.get_image(0, 0, w, h, X.XYPixmap, 1)
        info = self.conn.display.info
        pad = info.bitmap_format_scanline_pad
        stride = (w + pad - 1) // pad * pad // 8
        raw = "1;R" if info.bitmap_format_bit_order == X.LSBFirst else "1"
        return Image.frombytes("1", (w, h), reply.data, "raw", raw, stride)

    def shot(self, box=None, colormap_of=None, name="screen"):
        """A Picture of the box (x, y, width, height) of the screen (all of it by default), its
        pixels read through the colour map and visual of the window `colormap_of` (the root
        window's by default): at 8 bits the colours are those of that window's palette."""
        x, y, w, h = box or (0, 0, *self.size)
        # What lies outside the screen (a window a window manager has placed partly off it)
        # is black.
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.size[0]), min(y + h, self.size[1])
        if (x0, y0, x1, y1) != (x, y, x + w, y + h):
            whole = Image.new("RGB", (w, h))
            if x1 > x0 and y1 > y0:
                part = self.shot((x0, y0, x1 - x0, y1 - y0), colormap_of, name)
                whole.paste(part.image, (x0 - x, y0 - y))
            return Picture(whole, (x, y), name)
        source = colormap_of or self.root
        attributes = source.get_attributes()
        image = self.read(self.root, (x, y, w, h), attributes.visual, attributes.colormap)
        return Picture(image, (x, y), name)


# ---- The game -----------------------------------------------------------------------------------


class Game:
    """The program started on an X server (or on `display`, a name, for none of ours) from a
    folder (a fresh one of its own by default, so nothing is found through the working folder).
    Its output goes to files in the test's folder (`stderr="pipe"` reads it through a pipe);
    `stdin`, `stdout`, `stderr` may also be "closed". `prefix` are the words before the program
    (unshare, a shell that sets a limit and execs); `env` adds to the environment. The pid is the
    program's own; the harness reaps it, so it never names another process."""

    def __init__(self, harness, server, program=None, cwd=None, env=None, prefix=(),
                 display=None, stdin=None, stdout=None, stderr=None, args=(),
                 window_name="Chromafall"):
        self.harness = harness
        self.server = server
        # The program as given ("./chromafall" stays relative to `cwd`), and as a path.
        self.argv0 = os.fspath(program) if program else str(program_path())
        self.program = Path(self.argv0)
        self.window_name = window_name
        self.window = None
        self.last_picture = None
        self.status = None
        n = harness._next_number()
        self.out_path = harness.tmp / f"game{n}.out"
        self.err_path = harness.tmp / f"game{n}.err"
        if cwd is None:
            cwd = harness.tmp / "elsewhere"
            cwd.mkdir(exist_ok=True)
        run_env = server.env() if server is not None else dict(os.environ)
        if display is not None:
            run_env["DISPLAY"] = display
        elif server is None:
            run_env.pop("DISPLAY", None)
        run_env.update(env or {})
        self._pipe_text = None
        self._reader = None
        closing = []
        files = {}
        for fd, choice, path, mode in ((0, stdin, None, "rb"), (1, stdout, self.out_path, "wb"),
                                        (2, stderr, self.err_path, "wb")):
            if choice == "closed":
                closing.append(fd)
                files[fd] = subprocess.DEVNULL
            elif choice == "pipe":
                files[fd] = subprocess.PIPE
            elif path is None:
                files[fd] = subprocess.DEVNULL
            else:
                files[fd] = open(path, mode)
        argv = [str(a) for a in (*prefix, self.argv0, *args)]
        if closing:
            # A shell closes the descriptors and execs the program, which keeps its pid.
            closes = " ".join(f"{fd}>&-" if fd else "0<&-" for fd in closing)
            argv = ["sh", "-c", f'exec "$0" "$@" {closes}', *argv]
        self.process = subprocess.Popen(
            argv, cwd=cwd, env=run_env, stdin=files[0], stdout=files[1], stderr=files[2]
        )
        for f in files.values():
            if hasattr(f, "close"):
                f.close()
        if stderr == "pipe":
            self._pipe_text = []
            self._reader = threading.Thread(target=self._read_pipe, daemon=True)
            self._reader.start()
        self.pid = self.process.pid
        harness._games.append(self)

    def _read_pipe(self):
        data = self.process.stderr.read()
        self._pipe_text.append(data)

    # -- the process --

    def running(self):
        """Whether the program runs: a zombie not yet reaped counts as ended. It is not reaped
        here (WNOWAIT), so its pid stays its own."""
        if self.status is not None:
            return False
        try:
            info = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:
            return False
        return info is None

    def main_started(self):
        """Whether the program's main has begun: the program itself runs (no longer a shell or
        unshare before it), and its first step has taken SIGTERM."""
        try:
            comm = Path(f"/proc/{self.pid}/comm").read_text().strip()
            if comm != self.program.name[:15]:
                return False
            for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
        except OSError:
            return False
        return False

    def wait_main_started(self, seconds=10):
        wait_until(lambda: self.main_started() or not self.running(), seconds,
                   "start of the program's main", interval=0.0005)
        assert self.running(), f"the program ended before its main began: {self.stderr()!r}"

    def signal(self, sig):
        """Sends the program a signal while it runs; False, sending nothing, once it has
        ended."""
        if not self.running():
            return False
        os.kill(self.pid, sig)
        return True

    def wait_exit(self, seconds):
        """Waits for the program to end; its status (negative: the signal that ended it), or
        None when it still runs after `seconds`."""
        if self.status is None:
            try:
                self.status = self.process.wait(seconds)
            except subprocess.TimeoutExpired:
                return None
            if self._reader is not None:
                self._reader.join(10)
        return self.status

    def stop(self):
        """Ends the program with SIGKILL if it still runs, and reaps it."""
        if self.status is None:
            if self.running():
                os.kill(self.pid, signal.SIGKILL)
            self.status = self.process.wait()
            if self._reader is not None:
                self._reader.join(10)

    def stderr(self):
        """What the program wrote on stderr so far."""
        if self._pipe_text is not None:
            return b"".join(self._pipe_text).decode(errors="replace")
        try:
            return self.err_path.read_text(errors="replace")
        except OSError:
            return ""

    def rss_kb(self):
        """The resident memory in KiB, None once the program has ended."""
        try:
            for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return None

    def threads(self):
        """Where each thread waits: 'thread TID: state S, waits in WCHAN', a line each."""
        lines = []
        for task in sorted(Path(f"/proc/{self.pid}/task").glob("*")):
            try:
                state = task.joinpath("stat").read_text().rsplit(")", 1)[1].split()[0]
                wchan = task.joinpath("wchan").read_text()
            except OSError:
                continue
            lines.append(f"  thread {task.name}: state {state}, waits in {wchan}")
        return "\n".join(lines)

    def describe(self):
        """What the program is doing: its status, what it wrote, where its threads wait."""
        status = "runs" if self.running() else f"ended with {self.wait_exit(5)}"
        text = f"program {self.program} (pid {self.pid}) {status}; it wrote on stderr: "
        text += repr(self.stderr())
        threads = self.threads() if self.running() else ""
        if threads:
            text += "\n" + threads
        return text

    def check_exit(self, code, stderr="", seconds=10, what="the program"):
        """Waits for the end and fails unless the exit code is `code` (negative: ended by that
        signal) and stderr is `stderr`: exactly that text (without the last newline), or one
        line that a compiled regular expression matches in whole."""
        status = self.wait_exit(seconds)
        assert status is not None, (
            f"{what}: expected the program to end with exit code {code} within {seconds} s; "
            f"found it still running"
        )
        err = self.stderr()
        if isinstance(stderr, re.Pattern):
            matches = err.count("\n") == 1 and stderr.fullmatch(err.rstrip("\n")) is not None
            wanted = f"one line matching {stderr.pattern!r}"
        else:
            err = err.rstrip("\n")
            matches = err == stderr
            wanted = repr(stderr)
        assert status == code and matches, (
            f"{what}: expected exit code {code} and stderr {wanted}, "
            f"found exit code {status} and stderr {err!r}"
        )

    # -- the window --

    def find_window(self):
        """The game's window (named `window_name`) when there is one, else None."""
        window = self.server.find_window(self.window_name)
        if window is not None:
            self.window = window
        return window

    def shown(self):
        window = self.find_window()
        return window is not None and self.server.map_state(window) == "viewable"

    def wait_window(self, seconds=20):
        """Waits for the game's window, mapped; fails at once when the program ends first."""
        wait_until(lambda: self.shown() or not self.running(), seconds,
                   f"{self.window_name} window", found=self.describe)
        assert self.running() or self.shown(), (
            f"the game ended before its window showed: {self.stderr()!r}"
        )
        return self.window

    def origin(self):
        return self.server.origin(self.window)

    def shot(self, name="screen"):
        """A Picture of the game's window as the screen shows it, in its own colours, in the
        window's coordinates. The harness keeps it (the last of each name) for a failure."""
        if self.window is None and self.find_window() is None:
            raise AssertionError(f"no {self.window_name} window to take a picture of")
        geometry = self.window.get_geometry()
        w, h = geometry.width, geometry.height
        x, y = self.origin()
        picture = self.server.shot((x, y, w, h), colormap_of=self.window, name=name)
        self.harness.keep(picture)
        self.last_picture = picture
        return picture

    def pointer_over(self):
        """The pointer over the middle of the window: with no window manager the focus follows
        it."""
        x, y = self.origin()
        self.server.pointer_to(x + 320, y + 240)

    def key(self, *names, seconds=0.1):
        """The pointer over the window, then the keys held for `seconds`."""
        self.pointer_over()
        self.server.key(*names, seconds=seconds)

    def key_down(self, *names):
        self.pointer_over()
        self.server.key_down(*names)

    def key_up(self, *names):
        self.server.key_up(*names)

    def close(self):
        """The close button: WM_DELETE_WINDOW to the game's window."""
        self.server.send_close(self.window)

    # -- the screens --

    def _shot_if_shown(self):
        """A picture of the window, None while there is none (or it has just gone)."""
        if self.window is None and self.find_window() is None:
            return None
        try:
            return self.shot()
        except error.XError:
            return None

    def on_title(self):
        """A picture when it shows the title screen's test frame, else None."""
        picture = self._shot_if_shown()
        return picture if picture and picture.is_near(TITLE_POINT, TITLE_GREEN, 8) else None

    def on_playfield(self):
        """A picture when it shows a game's playfield (its left goal bar), else None."""
        picture = self._shot_if_shown()
        return picture if picture and picture.is_near(PLAYFIELD_POINT, GOAL_RED, 10) else None

    def _seen_at(self, point):
        def found():
            picture = self.last_picture
            if picture is None:
                colour = "no picture"
            elif picture.holds(*point):
                colour = colour_text(picture.pixel(*point))
            else:
                colour = f"a picture of {picture.size[0]}x{picture.size[1]}"
            return f"{colour} at {point}; {self.describe()}"

        return found

    def wait_title(self, seconds=20):
        """Waits for the title screen's test frame (the window first); returns the picture."""
        if self.window is None:
            self.wait_window()
        return wait_until(
            lambda: self.on_title() or self._ended("the title screen"), seconds,
            f"dark green title frame ({colour_text(TITLE_GREEN)}) at {TITLE_POINT}",
            found=self._seen_at(TITLE_POINT),
        )

    def wait_playfield(self, seconds=10):
        return wait_until(
            lambda: self.on_playfield() or self._ended("a playfield"), seconds,
            f"playfield (its goal bar {colour_text(GOAL_RED)} at {PLAYFIELD_POINT})",
            found=self._seen_at(PLAYFIELD_POINT),
        )

    def _ended(self, what):
        if not self.running():
            raise AssertionError(
                f"the program ended while {what} was awaited: exit code "
                f"{self.wait_exit(5)}, stderr {self.stderr()!r}"
            )
        return None

    def start_a_game(self):
        """On the title screen, a key starts a game; waits for its playfield."""
        self.key("space")
        return self.wait_playfield()

    def stays_on_title(self, seconds, what):
        """Every picture for `seconds` shows the title, and the program runs throughout;
        returns how many pictures were taken."""
        shots = 0
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            assert self.running(), f"{what}: the program ended: {self.stderr()!r}"
            picture = self.shot()
            assert picture.is_near(TITLE_POINT, TITLE_GREEN, 8), (
                f"{what}: the screen left the title after {shots} pictures: expected about "
                f"{colour_text(TITLE_GREEN)} at {picture.where(*TITLE_POINT)}, found "
                f"{colour_text(picture.pixel(*TITLE_POINT))}"
            )
            shots += 1
        return shots

    def escape_ends_game(self):
        """Escape on the title screen ends the program with code 0, leaving no window and
        nothing on stderr."""
        self.key("Escape")
        self.check_exit(0, "", 10, "Escape on the title screen")
        self.server.check_no_window_left(self.window_name)


# ---- The harness --------------------------------------------------------------------------------


def _session_seed():
    text = os.environ.get("CHROMAFALL_E2E_SEED", "")
    if text:
        return int(text)
    return random.SystemRandom().randrange(1, 1_000_000)


SEED = _session_seed()


class Harness:
    """What one test starts, and what its failure reports. `tmp` is its own folder; `rng` its
    random choices, from CHROMAFALL_E2E_SEED and the test's name (printed when first used, so
    that the same seed replays the test)."""

    def __init__(self, tmp, name):
        self.tmp = Path(tmp)
        self.name = name
        self.servers = []
        self._games = []
        self.pictures = {}
        self._rng = None
        self._count = 0
        self._lock = threading.Lock()

    @property
    def rng(self):
        if self._rng is None:
            print(f"random choices from CHROMAFALL_E2E_SEED={SEED}")
            self._rng = random.Random(f"{SEED}:{self.name}")
        return self._rng

    def _next_number(self):
        with self._lock:
            self._count += 1
            return self._count

    def folder(self, name):
        path = self.tmp / name
        path.mkdir(parents=True, exist_ok=True)
        return path

    def xserver(self, size=(640, 480), depth=24, args=(), auth=None, window_manager=False,
                prefix=()):
        """A private X server of that size and depth (see XServer); with `window_manager`,
        openbox manages it."""
        n = self._next_number()
        server = XServer(self.tmp / f"x{n}", size, depth, args, auth, prefix)
        with self._lock:
            self.servers.append(server)
        if window_manager:
            server.start_window_manager()
        return server

    def start_game(self, server, **options):
        """The program on the server (None: with no DISPLAY); see Game for the options."""
        return Game(self, server, **options)

    def start_on_title(self, server, **options):
        """The game started, its window shown and its title frame drawn."""
        game = self.start_game(server, **options)
        game.wait_window()
        game.wait_title()
        return game

    def keep(self, picture):
        """Keeps the picture (the last of its name) for the failure report."""
        with self._lock:
            self.pictures[picture.name] = picture

    def games(self):
        with self._lock:
            return list(self._games)

    def finish(self):
        for game in self.games():
            game.stop()
        for server in self.servers:
            with contextlib.suppress(Exception):
                server.stop()

    def report(self):
        """The state of everything the test started, and where its pictures are kept."""
        parts = []
        for server in self.servers:
            if server.paused:
                parts.append(f"X server {server.display} is stopped: its windows are not listed")
            elif server.running():
                try:
                    parts.append(f"windows on {server.display}:\n{server.describe_windows()}")
                except Exception as e:  # the server may be stopped or gone
                    parts.append(f"windows on {server.display}: cannot be listed ({e})")
            else:
                parts.append(f"X server {server.display} has ended: {server.log_tail()}")
        for game in self.games():
            parts.append(game.describe())
        if self.pictures:
            keep = os.environ.get("CHROMAFALL_E2E_KEEP")
            safe = "".join(c if c.isalnum() or c in "-_." else "_" for c in self.name)[-80:]
            if keep:
                folder = Path(keep) / safe
                folder.mkdir(parents=True, exist_ok=True)
            else:
                folder = Path(tempfile.mkdtemp(prefix=f"chromafall-e2e-{safe}-"))
            for picture in list(self.pictures.values()):
                picture.save(folder)
            parts.append(f"pictures kept in {folder}: {', '.join(sorted(self.pictures))}")
        if self._rng is not None:
            parts.append(f"replay with CHROMAFALL_E2E_SEED={SEED}")
        return "\n".join(parts)


@pytest.fixture
def e2e(request, tmp_path):
    """The Harness of this test; stops everything it started when the test ends."""
    harness = Harness(tmp_path, request.node.nodeid)
    request.node._chromafall_harness = harness
    yield harness
    harness.finish()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failing test's report also says what its X servers show and its games do."""
    outcome = yield
    report = outcome.get_result()
    harness = getattr(item, "_chromafall_harness", None)
    if harness is None or not report.failed or getattr(item, "_chromafall_reported", False):
        return
    item._chromafall_reported = True
    try:
        text = harness.report()
    except Exception:
        text = "the state could not be described:\n" + traceback.format_exc()
    report.sections.append(("what the test found", text))


# ---- Many cases on a few workers ----------------------------------------------------------------


# What a case can raise, pytest's own failures included (pytest.fail, pytest.skip and the
# outcome of a failed fixture are not Exceptions): all but an interruption from outside.
_CASE_FAILURES = (Exception, pytest.fail.Exception, pytest.skip.Exception)


def run_cases(harness, cases, workers, run, size=(640, 480), depth=24, with_server=True):
    """Runs run(server, case) for every case, shared among `workers` threads that each have an
    X server of their own (run(None, case) without, for cases that start their own), and
    returns [(case, result)] in the cases' order. A case that raises gives ("error", its
    message) as result, so that no failure of a worker is lost. Random choices are drawn into
    the cases beforehand: the order the workers take them in is not the same twice."""
    results = [None] * len(cases)
    queue = list(enumerate(cases))
    lock = threading.Lock()

    def worker():
        server = failure = None
        if with_server:
            try:
                server = harness.xserver(size, depth)
            except _CASE_FAILURES as e:
                failure = ("error", f"the worker's X server did not start: {e}")
        while True:
            with lock:
                if not queue:
                    return
                index, case = queue.pop(0)
            if failure is not None:
                results[index] = (case, failure)
                continue
            try:
                results[index] = (case, run(server, case))
            except _CASE_FAILURES as e:
                results[index] = (case, ("error", f"{type(e).__name__}: {e}"))

    threads = [threading.Thread(target=worker) for _ in range(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


# ---- Running files as CTest does ----------------------------------------------------------------


class _Outcomes:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def pytest_runtest_logreport(self, report):
        if report.failed:
            self.failed += 1
        elif report.skipped:
            self.skipped += 1
        elif report.when == "call":
            self.passed += 1


def main(args):
    """Runs pytest on the files: its exit code, but 77 (skipped, to CTest) when every test was
    skipped, and 1 with a line of its own when no test was collected at all."""
    outcomes = _Outcomes()

    # Stopped from outside (CTest's timeout), the run ends as on Ctrl-C: each test's teardown
    # stops its games and X servers.
    def interrupt(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")

    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGHUP, interrupt)
    code = pytest.main(["-p", "no:cacheprovider", "-ra", "--tb=short", *args], plugins=[outcomes])
    if code == pytest.ExitCode.NO_TESTS_COLLECTED:
        print(f"harness: no test collected from {' '.join(args)}", file=sys.stderr)
        return 1
    if code == 0 and outcomes.passed == 0 and outcomes.skipped > 0:
        return 77
    return int(code)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

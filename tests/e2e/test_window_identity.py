"""The desktop can tell the game's window apart: under a real window manager (openbox), the
window manager lists it (_NET_CLIENT_LIST, what wmctrl reads) with the game's own class and
process id; its WM_CLASS is the one the desktop entry's StartupWMClass names; _NET_WM_PID and
WM_CLIENT_MACHINE say which process it is; its icons, the full-colour _NET_WM_ICON ones and the
WM_HINTS pixmap, are the desktop icon's pixels."""

import os
import socket

import pytest
from PIL import Image
from Xlib import X, Xatom, Xutil

from harness import build_path, wait_until


def app_id():
    value = os.environ.get("CHROMAFALL_APP_ID")
    if not value:
        pytest.fail("CHROMAFALL_APP_ID, the application id of the build, is not set")
    return value


def desktop_icon(size):
    return build_path("icons", "hicolor", f"{size}x{size}", "apps", f"{app_id()}.png")


@pytest.fixture
def managed(e2e):
    """The game on its title screen under openbox, its _NET_WM_PID set (just after the window
    opens)."""
    server = e2e.xserver(window_manager=True)
    game = e2e.start_on_title(server)
    atom = server.conn.intern_atom("_NET_WM_PID")
    wait_until(lambda: game.window.get_full_property(atom, Xatom.CARDINAL), 10, "_NET_WM_PID")
    return server, game


def cardinals(server, window, name):
    prop = window.get_full_property(server.conn.intern_atom(name), X.AnyPropertyType)
    return list(prop.value) if prop else []


def test_the_desktop_tells_the_window_apart(managed):
    server, game = managed
    wm_class = game.window.get_wm_class()
    startup = [line.split("=", 1)[1] for line in
               build_path("dist", f"{app_id()}.desktop").read_text().splitlines()
               if line.startswith("StartupWMClass=")]
    assert wm_class == ("chromafall", "Chromafall") and startup == ["Chromafall"], (
        f"expected WM_CLASS chromafall.Chromafall and StartupWMClass=Chromafall, found "
        f"{wm_class} and {startup}"
    )
    pid = cardinals(server, game.window, "_NET_WM_PID")
    machine = game.window.get_full_property(Xatom.WM_CLIENT_MACHINE, Xatom.STRING)
    machine = machine.value.decode() if machine else None
    assert (pid, machine) == ([game.pid], socket.gethostname()), (
        f"expected _NET_WM_PID {game.pid} on {socket.gethostname()}, found {pid} on {machine}"
    )
    listed = cardinals(server, server.root, "_NET_CLIENT_LIST")
    assert game.window.id in listed, (
        f"the window manager does not list 0x{game.window.id:x}; it lists "
        f"{[hex(w) for w in listed]}:\n{server.describe_windows()}"
    )
    assert game.window.get_wm_name() == "Chromafall"


def test_full_colour_icons_are_the_desktop_icons(managed):
    # Every picture _NET_WM_ICON holds (width, height, then the pixels, A R G B in one number)
    # is square and the very desktop icon of its size.
    server, game = managed
    values = cardinals(server, game.window, "_NET_WM_ICON")
    sizes = []
    at = 0
    while at < len(values):
        width, height = values[at], values[at + 1]
        png = desktop_icon(width)
        assert width == height and png.is_file(), (
            f"_NET_WM_ICON holds a {width} x {height} picture, which is no desktop icon size"
        )
        pixels = values[at + 2 : at + 2 + width * height]
        with Image.open(png) as icon:
            want = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in icon.convert("RGBA").getdata()]
        wrong = sum(1 for p, q in zip(pixels, want) if p != q)
        assert len(pixels) == len(want) and not wrong, (
            f"_NET_WM_ICON at {width} px differs from {png} in {wrong} of {len(want)} pixels"
        )
        sizes.append(width)
        at += 2 + width * height
    assert len(sizes) >= 2, f"expected pictures of several sizes in _NET_WM_ICON, found {sizes}"


def test_hints_icon_is_the_desktop_icon(managed):
    # The WM_HINTS pixmap has a mask, no partial opacity: the desktop icon of its size, with the
    # pixels of at least half opacity shown.
    server, game = managed
    hints = game.window.get_wm_hints()
    assert hints and hints.flags & Xutil.IconPixmapHint, "the window gives no icon pixmap"
    pixmap = hints.icon_pixmap
    geometry = pixmap.get_geometry()
    size = geometry.width
    png = desktop_icon(size)
    assert geometry.height == size and png.is_file(), (
        f"the WM_HINTS icon is {geometry.width}x{geometry.height}, no desktop icon size"
    )
    screen = server.conn.screen()
    picture = server.read(pixmap, (0, 0, size, size), screen.root_visual, screen.default_colormap)
    if hints.flags & Xutil.IconMaskHint:
        mask = server.read_bitmap(hints.icon_mask,
                                  (size, size))
    else:
        mask = Image.new("1", (size, size), 1)
    with Image.open(png) as icon:
        want = list(icon.convert("RGBA").getdata())
    bad = 0
    for shown, opaque, (r, g, b, a) in zip(picture.getdata(), mask.getdata(), want):
        if a >= 128:
            bad += not opaque or shown != (r, g, b)
        else:
            bad += bool(opaque)
    assert bad == 0, f"the WM_HINTS icon differs from {png} in {bad} pixels"

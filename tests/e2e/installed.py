"""Checks of an installed tree, for the tests that install the game. CHROMAFALL_APP_ID and
CHROMAFALL_ICON_SIZES come from the build, through CTest; the release is the one NEWS names
first. Each check takes the installed tree (an Installed) and fails saying what it found."""

import gzip
import os
import re
import subprocess
from pathlib import Path

import pytest
from PIL import Image

from harness import build_path

SOURCE = Path(__file__).resolve().parents[2]


class Installed:
    """A tree under `root` (a prefix) with the command in root/`command_dir`."""

    def __init__(self, root, command_dir, tmp):
        self.root, self.command_dir, self.tmp = Path(root), command_dir, Path(tmp)
        self.id = os.environ.get("CHROMAFALL_APP_ID") or pytest.fail("CHROMAFALL_APP_ID is unset")
        self.program = self.root / "lib" / "chromafall" / "chromafall"
        self.command = self.root / command_dir / "chromafall"


def run(*argv):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True)


def release_and_date():
    """The version and the date of the latest release, NEWS's first line."""
    first = (SOURCE / "NEWS").read_text().splitlines()[0]
    found = re.fullmatch(r"Chromafall (\S+) \((\d{4}-\d\d-\d\d)\)", first)
    assert found, f"NEWS names no release in its first line: {first!r}"
    return found.group(1), found.group(2)


def release():
    return release_and_date()[0]


def stripped(tree):
    assert os.access(tree.program, os.X_OK), f"no program at {tree.program}"
    sections = set(re.findall(r"\.(?:debug[a-z_]*|symtab|comment)\b",
                              run("readelf", "-SW", tree.program).stdout))
    assert not sections, f"the installed program keeps {sorted(sections)}"


def datafile(tree):
    installed = tree.root / "lib" / "chromafall" / "ku32.dat"
    assert installed.is_file() and installed.read_bytes() == build_path("ku32.dat").read_bytes(), (
        f"{installed} is missing or not the build's datafile"
    )


def command_link(tree):
    assert tree.command.is_symlink(), f"{tree.command} is not a link"
    target = os.readlink(tree.command)
    assert not target.startswith("/") and tree.command.resolve() == tree.program.resolve(), (
        f"{tree.command} links to {target}, not relatively to {tree.program}"
    )


def desktop_entry(tree):
    desktop = tree.root / "share" / "applications" / f"{tree.id}.desktop"
    checked = run("desktop-file-validate", desktop)
    assert checked.returncode == 0, (
        f"desktop-file-validate {desktop}: {checked.stdout}{checked.stderr}"
    )
    lines = desktop.read_text().splitlines()
    assert f"Icon={tree.id}" in lines, f"{desktop} does not name the icon {tree.id}"
    if tree.command_dir == "games":
        # The distribution's games/ is on every PATH: the launcher names the command alone.
        assert "Exec=chromafall" in lines, f"{desktop} does not run chromafall"
        return
    # A prefix of its own: the launcher names the command by its path, so that the menu starts
    # the game whether or not the prefix's bin/ is on PATH.
    assert f"TryExec={tree.command}" in lines, f"{desktop} does not try {tree.command}"
    assert f"Exec={tree.command}" in lines or f'Exec="{tree.command}"' in lines, (
        f"{desktop} does not run {tree.command}: {[l for l in lines if l.startswith('Exec')]}"
    )
    assert os.access(tree.command, os.X_OK), f"the launcher's {tree.command} does not run"


# The game has no homepage to name, and AppStream 1.0 warns on that: what its validator finds
# in the metainfo, and nothing more. (AppStream 0.16 does not know the developer tag yet and says
# so as an info, with which the metainfo passes.)
HOMEPAGE_MISSING = [("W", "url-homepage-missing")]


def appstream_findings(path):
    """None when `appstreamcli validate` passes the metainfo, else the (severity, tag) pairs it
    names, and its whole output."""
    checked = run("appstreamcli", "validate", "--no-net", path)
    if checked.returncode == 0:
        return None, checked.stdout
    found = re.findall(r"^([EWI]): [^:]+:[^:]+: (\S+)", checked.stdout, re.MULTILINE)
    return found, checked.stdout + checked.stderr


def metainfo_path(tree):
    return tree.root / "share" / "metainfo" / f"{tree.id}.metainfo.xml"


def metainfo(tree):
    path = metainfo_path(tree)
    found, said = appstream_findings(path)
    assert found in (None, HOMEPAGE_MISSING), f"appstreamcli validate {path}: {said}"
    text = path.read_text()
    assert f"<id>{tree.id}</id>" in text and f">{tree.id}.desktop</launchable>" in text, (
        f"{path} does not name {tree.id} and its launcher"
    )


def icons(tree):
    """Each a valid SIZE x SIZE RGBA PNG, clear in the corner, with the red, yellow, blue and
    aqua gems in its four quarters."""
    faults = []
    # (name, x and y in per cent of the icon, the test of its colour), well inside each gem.
    gems = [("red", 30, 30, lambda r, g, b: r > g + 60 and r > b + 60),
            ("yellow", 80, 30, lambda r, g, b: r > b + 60 and g > b + 60),
            ("blue", 30, 80, lambda r, g, b: b > r + 60 and b > g + 40),
            ("aqua", 80, 80, lambda r, g, b: g > r + 60 and b > r + 60)]
    for size in (int(s) for s in os.environ.get("CHROMAFALL_ICON_SIZES", "").split()):
        path = tree.root / "share" / "icons" / "hicolor" / f"{size}x{size}" / "apps"
        path /= f"{tree.id}.png"
        try:
            with Image.open(path) as icon:
                kind = (icon.format, icon.size, icon.mode)
                icon.load()  # a full decode: libpng and zlib check every CRC and sum
                pixels = icon.convert("RGBA")
        except Exception as e:
            faults.append(f"{path} does not read as a PNG: {e}")
            continue
        if kind != ("PNG", (size, size), "RGBA"):
            faults.append(f"{path} reads as {kind}, expected ('PNG', ({size}, {size}), 'RGBA')")
            continue
        if pixels.getpixel((0, 0))[3] != 0:
            faults.append(f"{path}: the corner is not clear ({pixels.getpixel((0, 0))})")
        for name, px, py, test in gems:
            x, y = px * size // 100, py * size // 100
            r, g, b, a = pixels.getpixel((x, y))
            if a != 255 or not test(r, g, b):
                faults.append(f"{path}: ({x},{y}) is {r} {g} {b} {a}, not an opaque {name}")
    assert os.environ.get("CHROMAFALL_ICON_SIZES"), "CHROMAFALL_ICON_SIZES is not set"
    assert not faults, "\n".join(faults)


def manual_page(tree):
    man = tree.root / "share" / "man" / "man6" / "chromafall.6.gz"
    try:
        page = gzip.decompress(man.read_bytes())
    except (OSError, EOFError) as e:
        pytest.fail(f"no compressed manual page at {man}: {e}")
    rendered = subprocess.run(["groff", "-man", "-ww", "-z"], input=page, capture_output=True)
    assert rendered.returncode == 0 and not rendered.stderr, (
        f"groff -man -ww warns on {man}: {rendered.stderr.decode(errors='replace')}"
    )


def changelog_and_licence(tree):
    doc = tree.root / "share" / "doc" / "chromafall"
    first = gzip.decompress((doc / "changelog.gz").read_bytes()).decode().splitlines()[0]
    assert first.startswith(f"chromafall ({release()}) "), (
        f"{doc}/changelog.gz should begin with the release {release()}, begins {first!r}"
    )
    assert "License: Expat" in (doc / "copyright").read_text().splitlines(), (
        f"{doc}/copyright does not give the licence"
    )


def scalable_icon(tree):
    path = tree.root / "share" / "icons" / "hicolor" / "scalable" / "apps" / f"{tree.id}.svg"
    built = build_path("icons", "hicolor", "scalable", "apps", f"{tree.id}.svg")
    assert path.is_file() and path.read_bytes() == built.read_bytes(), (
        f"the scalable icon is missing at {path} or not the build's"
    )


def release_everywhere(tree):
    """The AppStream entry's latest release and the manual page's header name NEWS's release."""
    version, date = release_and_date()
    releases = re.findall(r'<release version="([^"]*)" date="([^"]*)"',
                          metainfo_path(tree).read_text())
    assert releases[:1] == [(version, date)], (
        f"the AppStream entry's latest release is {releases[:1]}, not NEWS's {(version, date)}"
    )
    man = tree.root / "share" / "man" / "man6" / "chromafall.6.gz"
    header = [l for l in gzip.decompress(man.read_bytes()).decode().splitlines()
              if l.startswith(".TH ")]
    assert header == [f'.TH CHROMAFALL 6 "{date}" "Chromafall {version}" "Games"'], (
        f"the manual page's header is {header}, not of the release {version} of {date}"
    )


CHECKS = [stripped, datafile, command_link, desktop_entry, metainfo, icons, manual_page,
          changelog_and_licence, scalable_icon, release_everywhere]


def runs_from_elsewhere(e2e, command):
    """The command starts the game, from a folder of its own, to the title screen, and Escape
    ends it with code 0."""
    game = e2e.start_on_title(e2e.xserver(), program=command)
    game.escape_ends_game()

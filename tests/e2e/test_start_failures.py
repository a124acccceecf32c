"""Every start-up failure is told in one true line of the program's own, with exit code 1:
- an X authority (XAUTHORITY) that is not a regular file, a device that never ends, a FIFO that
  no one writes, a folder, is refused without being read;
- a cookie the X server refuses, or none where it wants one, is named in Xlib's words, folded
  into the line, and none of Xlib's own lines reaches the terminal;
- without /proc (where the game finds its folder and loads its datafile), the line says so."""

import os
import re
import subprocess

import pytest

from advice import UNREACHED


def cookie(path):
    """An X authority of one cookie of its own, for every display (the wild family, no display
    number), in the file format of libXau."""
    path.write_bytes(b"\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10"
                     + os.urandom(16))
    return path


@pytest.fixture
def guarded(e2e):
    """An X server that wants the cookie of good.auth."""
    good = cookie(e2e.tmp / "good.auth")
    return e2e.xserver(args=["-auth", str(good)], auth=good)


def fifo(tmp):
    os.mkfifo(tmp / "fifo")
    return tmp / "fifo", "a FIFO"


def folder(tmp):
    (tmp / "folder").mkdir()
    return tmp / "folder", "a directory"


# What XAUTHORITY names, and what the program calls it.
NOT_FILES = [
    lambda tmp: ("/dev/zero", "a character device"),
    lambda tmp: ("/dev/urandom", "a character device"),
    fifo,
    folder,
]


@pytest.mark.parametrize("authority", NOT_FILES, ids=["zero", "urandom", "fifo", "folder"])
def test_authority_that_is_no_file_is_refused(e2e, guarded, authority):
    path, kind = authority(e2e.tmp)
    game = e2e.start_game(guarded, env={"XAUTHORITY": str(path)})
    game.check_exit(1, "chromafall: the file that lets the game use the display is not a regular "
                       "file: name the right one, or move away what is there, and start the game "
                       f"again (cannot start: the X authority {path} is {kind}, not a regular "
                       "file)", 20, f"XAUTHORITY={path}")


def bad_cookie(tmp):
    return cookie(tmp / "bad.auth"), r".*MIT-MAGIC-COOKIE-1.*"


def no_cookie(tmp):
    (tmp / "empty.auth").write_bytes(b"")
    return tmp / "empty.auth", r"Authorization required.*"


@pytest.mark.parametrize("authority", [bad_cookie, no_cookie], ids=["refused", "none"])
def test_refused_cookie_is_named(e2e, guarded, authority):
    path, words = authority(e2e.tmp)
    game = e2e.start_game(guarded, env={"XAUTHORITY": str(path)})
    line = re.compile(re.escape(f"chromafall: {UNREACHED} (cannot start Allegro: cannot connect "
                                f"to the display {guarded.display}: ") + words + r"\)")
    game.check_exit(1, line, 20, f"XAUTHORITY={path.name}")


def test_right_cookie_plays(e2e, guarded):
    game = e2e.start_on_title(guarded)
    game.escape_ends_game()


def test_without_proc(e2e, guarded):
    # A mount namespace of its own, with an empty folder over /proc.
    no_proc = ["sh", "-c", 'mount -t tmpfs none /proc && exec "$0"']
    for unshare in (["unshare", "--mount"], ["unshare", "--map-root-user", "--mount"]):
        if subprocess.run([*unshare, "true"], stderr=subprocess.DEVNULL).returncode == 0:
            break
    else:
        pytest.skip("no mount namespace of its own here, /proc stays")
    game = e2e.start_game(guarded, prefix=[*unshare, *no_proc])
    game.check_exit(1, re.compile(r"chromafall: the game cannot find its own folder: start it "
                                  r"where /proc is mounted \(cannot start: the game needs /proc "
                                  r".*\)"), 20, "without /proc")

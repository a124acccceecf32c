"""Started with its standard input, output or error closed, the program opens the closed one on
/dev/null before anything else takes its number: with the datafile it plays (its descriptors 0
to 2 are open, the closed one on /dev/null, the X connection on none of them) and Escape ends it
with code 0; without the datafile it refuses with exit code 1 at once, its one line on stderr
when stderr is open, and never writes that line into the X connection or hangs."""

import os
import shutil

import pytest

from advice import MISSING
from harness import build_path

STREAMS = {0: "stdin", 1: "stdout", 2: "stderr"}


@pytest.mark.parametrize("fd", [0, 1, 2], ids=STREAMS.values())
def test_plays_with_a_closed_descriptor(e2e, fd):
    game = e2e.start_game(e2e.xserver(), **{STREAMS[fd]: "closed"})
    game.wait_title()
    links = {n: os.readlink(f"/proc/{game.pid}/fd/{n}") for n in (0, 1, 2)}
    sockets = [n for n, target in links.items() if target.startswith("socket:")]
    assert links[fd] == "/dev/null" and not sockets, (
        f"{STREAMS[fd]} closed: expected it on /dev/null and no socket on 0 to 2, found {links}"
    )
    game.escape_ends_game()


@pytest.mark.parametrize("fd", [0, 1, 2], ids=STREAMS.values())
def test_refuses_without_datafile_with_a_closed_descriptor(e2e, fd):
    folder = e2e.folder("nodata")
    shutil.copy(build_path("chromafall"), folder / "chromafall")
    game = e2e.start_game(e2e.xserver(), program=folder / "chromafall", **{STREAMS[fd]: "closed"})
    line = f"chromafall: {MISSING} ({folder}/ku32.dat: cannot open: No such file or directory)"
    if fd == 2:
        line = ""  # nowhere to say it
    game.check_exit(1, line, 20, f"{STREAMS[fd]} closed, no datafile")

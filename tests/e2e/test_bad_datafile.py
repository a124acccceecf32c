"""A copy of the program beside a missing, truncated, damaged or unreadable "ku32.dat": it says
in one line on stderr what is wrong and what to do, then the file's full path and the problem,
and exits with code 1, leaving no window and no process behind."""

import os
import shutil

import pytest

from advice import DAMAGED, MISSING, TAKEN
from harness import build_path, object_number


def no_file(folder, good):
    pass


def truncated(folder, good):
    (folder / "ku32.dat").write_bytes(good[:20000])


def cut_in_last_object(folder, good):
    (folder / "ku32.dat").write_bytes(good[:-100])


def empty(folder, good):
    (folder / "ku32.dat").write_bytes(b"")


def folder_instead(folder, good):
    (folder / "ku32.dat").mkdir()


def fifo_instead(folder, good):
    os.mkfifo(folder / "ku32.dat")


def end_marker_type(folder, good):
    # The type of object 5, a filler (the field after its name), becomes Allegro's end-of-list
    # marker.
    at = good.index(b"OBJ05_BMP") + 9
    (folder / "ku32.dat").write_bytes(good[:at] + b"\xff\xff\xff\xff" + good[at + 4 :])


CASES = [
    (no_file, MISSING, lambda: "cannot open: No such file or directory"),
    (truncated, DAMAGED, lambda: f"truncated in object {object_number('board_well')}"),
    (cut_in_last_object, DAMAGED, lambda: f"truncated in object {object_number('count') - 1}"),
    (empty, DAMAGED, lambda: "is empty"),
    (folder_instead, TAKEN, lambda: "is a directory, not a regular file"),
    (fifo_instead, TAKEN, lambda: "is a FIFO, not a regular file"),
    (end_marker_type, DAMAGED, lambda: "object 5 has the end marker for its type"),
]


@pytest.mark.parametrize("setup, advice, problem", CASES, ids=[c[0].__name__ for c in CASES])
def test_bad_datafile_is_named(e2e, setup, advice, problem):
    good = build_path("ku32.dat").read_bytes()
    folder = e2e.folder(setup.__name__)
    shutil.copy(build_path("chromafall"), folder / "chromafall")
    setup(folder, good)
    server = e2e.xserver()
    game = e2e.start_game(server, program=folder / "chromafall")
    game.check_exit(1, f"chromafall: {advice} ({folder}/ku32.dat: {problem()})", 20,
                    setup.__name__)
    server.check_no_window_left("Chromafall")

"""A sample of damaged datafiles through the real program: header fields of a few objects set to
extremes, cuts, and random bytes. Each run either shows its title screen and ends on Escape with
code 0, or says what is wrong in one line on stderr and exits with code 1; none crashes or
hangs."""

import re
import shutil

import pytest

from advice import DAMAGED
from harness import build_path, object_number, wait_until

OBJECTS = ["board_well", "background_tile", "block_1", "clock_end"]
VALUES = [b"\x00\x00\x00\x00", b"\x7f\xff\xff\xff", b"\x80\x00\x00\x00", b"\xff\xff\xff\xff"]


def put(data, at, value):
    return data[:at] + value + data[at + len(value) :]


def try_datafile(e2e, server, folder, data, what):
    """Runs the program beside `data`: None when it loaded or refused as it should, else what
    went wrong."""
    (folder / "ku32.dat").write_bytes(data)
    game = e2e.start_game(server, program=folder / "chromafall")
    # The title's frame is drawn only once the datafile has passed its checks (the window opens
    # before it is read).
    try:
        wait_until(lambda: game.on_title() or not game.running(), 30, "title or end")
    except AssertionError:
        game.stop()
        return f"{what}: neither the title screen nor an exit within 30 s"
    if game.running():
        game.key("Escape")
        status = game.wait_exit(10)
        if status is None:
            game.stop()
            return f"{what}: the game still runs 10 s after Escape"
        if status != 0:
            return f"{what}: loaded, then exit code {status}: {game.stderr()!r}"
        return None
    status, err = game.wait_exit(5), game.stderr()
    if status == 1 and err.count("\n") == 1 and re.match(
            re.escape(f"chromafall: {DAMAGED} ({folder}/ku32.dat: ") + r".*\)\n$", err):
        return None
    return (f"{what}: expected exit code 1 and one line saying what to do and naming the file, "
            f"found {status}, {err!r}")


@pytest.fixture
def copy(e2e):
    folder = e2e.folder("game")
    shutil.copy(build_path("chromafall"), folder / "chromafall")
    return folder


@pytest.mark.parametrize("name", OBJECTS)
def test_header_fields_at_extremes(e2e, copy, name):
    good = build_path("ku32.dat").read_bytes()
    server = e2e.xserver()
    number = object_number(name)
    at = good.index(b"OBJ%02d_BMP" % number)
    faults = []
    for field in (at - 12, at - 4, at + 9, at + 13, at + 17):
        for value in VALUES:
            fault = try_datafile(e2e, server, copy, put(good, field, value),
                                 f"object {number}, field at {field} = {value.hex()}")
            if fault:
                faults.append(fault)
    assert not faults, "\n".join(faults)


def test_cuts_and_random_bytes(e2e, copy):
    good = build_path("ku32.dat").read_bytes()
    server = e2e.xserver()
    rng = e2e.rng
    faults = []
    for _ in range(10):
        cut = rng.randrange(len(good))
        faults.append(try_datafile(e2e, server, copy, good[:cut], f"cut at {cut}"))
        at = rng.randrange(len(good) - 4)
        value = rng.randbytes(4)
        faults.append(try_datafile(e2e, server, copy, put(good, at, value),
                                   f"random bytes {value.hex()} at {at}"))
    faults = [f for f in faults if f]
    assert not faults, "\n".join(faults)

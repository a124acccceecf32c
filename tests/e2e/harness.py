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
    CHROMAFALL_E2E_SCREEN      the table of the screen's colours and places (else the build's
                               tests/screen_table.txt)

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

The harness is in modules, each one job, under fixtures/: build.py (the build's files),
screen.py (the colours and places looked for, from the table the build writes), waits.py,
pictures.py, xserver.py (the X server; its windows, window manager, keys and pictures in
server_windows.py, window_manager.py, server_keys.py and server_pictures.py), game_process.py and
game.py (the program and its window), session.py (the harness of a test, its fixture and failure
report) and cases.py (cases on workers). This file gathers their names and runs files as CTest
does.
"""

import signal
import sys

import pytest
from Xlib import error  # noqa: F401 (harness.error, for those that catch X errors)

from fixtures import screen as _screen
from fixtures.build import (  # noqa: F401
    build_path,
    fail_alloc_path,
    object_number,
    object_picture,
    older_server_env,
    program_path,
    system_segments,
)
from fixtures.cases import run_cases
from fixtures.game import Game
from fixtures.pictures import Picture, colour_text, near  # noqa: F401
from fixtures.server_keys import _keysym  # noqa: F401
from fixtures.session import SEED, Harness, e2e, pytest_runtest_makereport  # noqa: F401
from fixtures.waits import WaitTimeout, wait_until
from fixtures.xserver import XServer

# The colours and places of the screen (TITLE_GREEN, GOAL_RED, PALE_BLUE, TITLE_POINT,
# PLAYFIELD_POINT) are read from the build's table when first asked for: `from harness import
# TITLE_GREEN` reads it, a star import does not.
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
]


def __getattr__(name):
    return getattr(_screen, name)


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

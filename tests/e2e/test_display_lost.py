"""The X server goes away under the program: during start-up (at delays from 0 ms after main's
first step), on the title screen, and in a game with a piece falling. The program ends soon
after with exit code 1 and one line of its own: "chromafall: lost the connection to the
display", or during start-up, before the window opened, that it cannot connect to the display.
Never an abort, a core or a hang; never Xlib's own message. Each run has its own X server,
killed with SIGKILL or SIGTERM in turn; a few runs go at once."""

import collections
import re
import signal
import time

import pytest

from advice import UNREACHED
from harness import run_cases

WORKERS = 6
LOST = "chromafall: lost the connection to the display"
CANNOT_CONNECT = re.compile(
    re.escape(f"chromafall: {UNREACHED} (") +
    r"cannot start Allegro: cannot connect to the display :[0-9]+(: [A-Za-z ]+)?\)")
PLACES = {
    "start-up": [0, 2, 5, 10, 20, 30, 45, 60, 90, 150, 250],
    "title": ["title"] * 3,
    "game": ["game"] * 3,
}


def run_case(e2e, case):
    place, kill_with, n = case
    server = e2e.xserver()
    if place == "title":
        game = e2e.start_on_title(server)
        time.sleep(n % 5 / 10)
    elif place == "game":
        game = e2e.start_on_title(server)
        game.start_a_game()
        # Down held for 0 to 1.5 s: the piece falls fast while frames are being copied.
        game.key_down("Down")
        time.sleep(n % 2 + (n * 7 % 5) / 10)
    else:
        game = e2e.start_game(server)
        game.wait_main_started()
        if place:
            time.sleep(place / 1000)
    started = time.monotonic()
    server.kill(kill_with)
    status = game.wait_exit(10)
    took = int((time.monotonic() - started) * 1000)
    if status is None:
        game.stop()
        return ("running", "", took)
    return (status, game.stderr().rstrip("\n"), took)


def acceptable(place, result):
    status, err = result[0], result[1]
    if status != 1 or "\n" in err:
        return False
    return err == LOST or (place == "start-up" and CANNOT_CONNECT.fullmatch(err) is not None)


@pytest.mark.parametrize("place", list(PLACES))
def test_display_lost(e2e, place):
    cases = [(p, kill_with, n) for n, (p, kill_with) in enumerate(
        (p, k) for p in PLACES[place] for k in (signal.SIGKILL, signal.SIGTERM) for _ in (1, 2))]
    results = run_cases(e2e, cases, WORKERS, lambda _, case: run_case(e2e, case),
                        with_server=False)
    tally = collections.Counter(str(result[0]) for _, result in results)
    slowest = max((r[2] for _, r in results if len(r) == 3), default=None)
    wrong = [f"  {case[0]}, server ended by {case[1].name}: {result}"
             for case, result in results if not acceptable(place, result)]
    print(f"display lost {place}: {len(results)} runs, exit codes {dict(tally)}, slowest exit "
          f"{slowest} ms")
    assert not wrong, (
        f"display lost {place}: expected exit code 1 and '{LOST}'"
        + (" or that it cannot connect" if place == "start-up" else "")
        + f"; exit codes {dict(tally)}; wrong:\n" + "\n".join(wrong)
    )

"""Every press counts, in order: a game ended with Escape held a tenth of a second, and Escape
pressed again soon after the release (150 ms, and 2 ms), ends the program on the title screen with
code 0, every time. The held key's repeats still do nothing there (test_held_keys.py).

With CHROMAFALL_E2E_STARVED=1 the game runs starved of the processor (at nice 19, beside as many
busy loops as the machine has cores): a measure to run by hand, not part of the suite."""

import os
import subprocess
import time

import pytest

from harness import run_cases

STARTS = 20
WORKERS = 3
STARVED = os.environ.get("CHROMAFALL_E2E_STARVED") == "1"


@pytest.fixture
def machine():
    """Nothing, or with STARVED a busy loop per core at normal priority, ended with the test."""
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
             for _ in range(os.cpu_count() or 1)] if STARVED else []
    yield
    for loop in loops:
        loop.kill()
    for loop in loops:
        loop.wait()


def one_start(e2e, server, gap):
    game = e2e.start_on_title(server, prefix=["nice", "-n", "19"] if STARVED else [])
    game.start_a_game()
    game.key_down("Escape")
    time.sleep(0.1)  # the hold the player gives it
    game.key_up("Escape")
    time.sleep(gap)  # the player's pause before pressing again
    game.key("Escape")
    status = game.wait_exit(60 if STARVED else 20)
    if status is None:
        game.stop()
    return status, game.stderr()


@pytest.mark.parametrize("gap", [0.15, 0.002], ids=["150ms", "2ms"])
def test_the_second_escape_ends_the_program(e2e, machine, gap):
    results = run_cases(e2e, list(range(STARTS)), WORKERS,
                        lambda server, _: one_start(e2e, server, gap))
    wrong = [f"  start {n}: {result}" for n, result in results if result != (0, "")]
    print(f"Escape again {gap * 1000:g} ms after the release{' starved' if STARVED else ''}: "
          f"{STARTS - len(wrong)} of {STARTS} ended the program")
    assert not wrong, (f"Escape again {gap * 1000:g} ms after the release: expected exit code 0 "
                       f"and nothing on stderr; {len(wrong)} of {STARTS} otherwise:\n"
                       + "\n".join(wrong))

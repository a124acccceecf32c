"""SIGTERM, SIGINT and SIGHUP end the program in order, as the close button does: 20 runs of
each on the title screen and 20 in a game, at varied moments (a piece falling, held Down, a
landing resolving). SIGTERM and SIGHUP exit with 0 and print nothing; SIGINT exits with 130 and
prints one short line. Never an abort. The runs are shared by a few workers, each with its own
X server. CHROMAFALL_E2E_SIGNAL_RUNS sets how many runs of each."""

import collections
import os
import signal
import time

import pytest

from harness import run_cases

RUNS = int(os.environ.get("CHROMAFALL_E2E_SIGNAL_RUNS", "20"))
WORKERS = 4
EXPECTED = {
    signal.SIGTERM: (0, ""),
    signal.SIGINT: (130, "chromafall: interrupted\n"),
    signal.SIGHUP: (0, ""),
}


def run_once(e2e, sig, server, case):
    n, pause, release = case
    game = e2e.start_on_title(server)
    if pause is not None and release is None:
        time.sleep(pause)  # a moment on the title screen
    elif pause is not None:
        # Down held for 0 to 2.9 s: the signal comes while the piece falls, while Down is still
        # held, or while the landing resolves.
        game.start_a_game()
        game.key_down("Down")
        time.sleep(pause)
        if release:
            game.key_up("Down")
    game.signal(sig)
    status = game.wait_exit(10)
    server.key_up("Down")
    if status is None:
        game.stop()
        return ("running", "")
    return (status, game.stderr())


@pytest.mark.parametrize("place", ["title", "game"])
@pytest.mark.parametrize("sig", list(EXPECTED), ids=lambda s: s.name)
def test_stop_signal_ends_in_order(e2e, sig, place):
    rng = e2e.rng
    if place == "title":
        cases = [(n, rng.randrange(5) / 10, None) for n in range(RUNS)]
    else:
        cases = [(n, rng.randrange(30) / 10, n % 2 == 0) for n in range(RUNS)]
    results = run_cases(e2e, cases, WORKERS, lambda server, case: run_once(e2e, sig, server, case))
    tally = collections.Counter(str(result[0]) for _, result in results)
    wrong = [f"  run {case[0]} (pause {case[1]} s): {result}" for case, result in results
             if result != EXPECTED[sig]]
    assert not wrong, (
        f"{sig.name} {place}: expected exit code and stderr {EXPECTED[sig]} in all {RUNS} runs; "
        f"exit codes {dict(tally)}; wrong:\n" + "\n".join(wrong)
    )

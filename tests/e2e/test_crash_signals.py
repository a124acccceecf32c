"""A crash ends the program at once, as the system ends it: on the title screen and in a game,
no handler of the library is left on SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL or SIGQUIT, and
each of them sent to the program ends it by that very signal, with nothing written (no "Shutting
down Allegro") and no hang. The stop signals are still taken. Cores are not written here (a core
limit of 0); the signals' default is what is tested."""

import signal
from pathlib import Path

import pytest

CRASHES = [signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL,
           signal.SIGQUIT]
STOPS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def caught(pid):
    """The signals the program has handlers for."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("SigCgt:"):
            mask = int(line.split()[1], 16)
            return {s for s in signal.Signals if mask & (1 << (s - 1))}
    return set()


@pytest.mark.parametrize("in_game", [False, True], ids=["title", "game"])
@pytest.mark.parametrize("sig", CRASHES, ids=lambda s: s.name)
def test_crash_signal_ends_by_itself(e2e, sig, in_game):
    game = e2e.start_on_title(e2e.xserver(), prefix=["bash", "-c", 'ulimit -c 0 && exec "$0"'])
    if in_game:
        game.start_a_game()
    handlers = caught(game.pid)
    assert not handlers & set(CRASHES), (
        f"expected no handler on {[s.name for s in CRASHES]}, found one on "
        f"{sorted(s.name for s in handlers & set(CRASHES))}"
    )
    assert set(STOPS) <= handlers, (
        f"expected the stop signals taken, found none on "
        f"{sorted(s.name for s in set(STOPS) - handlers)}"
    )
    game.signal(sig)
    game.check_exit(-sig, "", 10, f"{sig.name}")

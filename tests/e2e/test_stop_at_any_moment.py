"""SIGTERM, SIGINT and SIGHUP at any moment from the first step of main: at delays from 0 ms
through start-up to the title screen, each signal alone and each followed by a flood of the same
signal (one about every 0.1 ms) until the program has gone, so that the flood meets the
shut-down. SIGTERM and SIGHUP end with code 0 and print nothing; SIGINT ends with 130 and the one
line "chromafall: interrupted". Never an abort, a core or a death by the signal (the harness
reaps the program itself, so an exit with 130 and a death by SIGINT are told apart). Then a
start-up held up by an X server that does not answer: one SIGINT waits for the next step, which
comes when the server answers again; a second SIGINT ends the program at once.
CHROMAFALL_E2E_STOP_DELAYS sets the delays in ms."""

import collections
import contextlib
import os
import signal
import time
from pathlib import Path

import pytest

from harness import run_cases, wait_until

DELAYS_MS = [int(d) for d in os.environ.get(
    "CHROMAFALL_E2E_STOP_DELAYS", "0 1 2 3 5 8 12 17 25 35 50 70 100 140 200 300 450").split()]
WORKERS = 6
EXPECTED = {
    signal.SIGTERM: (0, ""),
    signal.SIGINT: (130, "chromafall: interrupted\n"),
    signal.SIGHUP: (0, ""),
}


def run_case(e2e, sig, flood, server, delay_ms):
    game = e2e.start_game(server)
    try:
        game.wait_main_started()
    except AssertionError as e:
        game.stop()
        return ("no start", str(e))
    if delay_ms:
        time.sleep(delay_ms / 1000)
    game.signal(sig)
    if flood:
        # Until the program has gone (the count bounds it); its pid stays its own until the
        # harness reaps it, so no other process gets one.
        for i in range(20000):
            os.kill(game.pid, sig)
            if i % 500 == 0 and not game.running():
                break
    status = game.wait_exit(15)
    if status is None:
        game.stop()
        return ("running", "")
    return (status, game.stderr())


@pytest.mark.parametrize("flood", [False, True], ids=["once", "flood"])
@pytest.mark.parametrize("sig", list(EXPECTED), ids=lambda s: s.name)
def test_stop_signal_at_any_moment(e2e, sig, flood):
    results = run_cases(e2e, DELAYS_MS, WORKERS,
                        lambda server, delay: run_case(e2e, sig, flood, server, delay))
    tally = collections.Counter(str(result[0]) for _, result in results)
    wrong = [f"  at {delay} ms: {result}" for delay, result in results if result != EXPECTED[sig]]
    assert not wrong, (
        f"{sig.name} {'flood' if flood else 'once'}: expected {EXPECTED[sig]} at every delay; "
        f"exit codes {dict(tally)}; wrong:\n" + "\n".join(wrong)
    )


def waits_on_display(pid):
    """Whether the program's main thread holds a socket and sleeps in poll: the connection to
    the display is open and it waits for the server's answer."""
    try:
        sockets = [f for f in os.listdir(f"/proc/{pid}/fd")
                   if os.readlink(f"/proc/{pid}/fd/{f}").startswith("socket:")]
        wchan = Path(f"/proc/{pid}/wchan").read_text()
    except OSError:
        return False
    return bool(sockets) and "poll" in wchan


def pending(pid, sig):
    """Whether the signal waits, for the process or any of its threads, to be taken."""
    bit = 1 << (sig - 1)
    for status in [Path(f"/proc/{pid}/status"), *Path(f"/proc/{pid}/task").glob("*/status")]:
        with contextlib.suppress(OSError):
            for line in status.read_text().splitlines():
                if line.startswith(("SigPnd:", "ShdPnd:")) and int(line.split()[1], 16) & bit:
                    return True
    return False


@pytest.mark.parametrize("second", [True, False], ids=["second-sigint", "server-answers"])
def test_held_start_up(e2e, second):
    # The X server is stopped before the program connects to it.
    server = e2e.xserver()
    server.pause()
    try:
        game = e2e.start_game(server)
        game.wait_main_started()
        # The signal comes once the start-up waits on the server, not before it has asked.
        wait_until(lambda: waits_on_display(game.pid), 10, "start-up waiting on the display")
        game.signal(signal.SIGINT)
        if second:
            # Still held up by the server when the second one comes, once the first has been
            # taken: two at once would be one.
            wait_until(lambda: not pending(game.pid, signal.SIGINT), 5, "first SIGINT taken")
            assert game.running(), "one SIGINT ended a start-up held up by the server"
            game.signal(signal.SIGINT)
            game.check_exit(130, "chromafall: interrupted", 5, "held start-up, second SIGINT")
        else:
            server.resume()
            game.check_exit(130, "chromafall: interrupted", 15,
                            "held start-up, one SIGINT, then the server answers")
    finally:
        server.resume()

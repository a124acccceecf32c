"""The title asleep while its window cannot be seen: with the window unmapped (as a window
manager does when it iconifies one; none runs here, so the test asks for it itself) the title's
main thread uses next to no CPU time, where drawing frames as fast as it can keeps a core busy;
mapped again, the title's test frame is drawn again, keys act, and Escape ends the program with
code 0. Hidden, the title still ends in order on the close button and on the stop signals. How
busy the rest of the machine is only lowers what the thread gets."""

import os
import signal
import time
from pathlib import Path

import pytest

from harness import wait_until

TICKS = os.sysconf("SC_CLK_TCK")


def main_thread_cpu(pid):
    """The main thread's CPU time so far, in seconds."""
    fields = Path(f"/proc/{pid}/task/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_share(pid, seconds):
    """The main thread's share of one core over that many seconds, in per cent."""
    c0, t0 = main_thread_cpu(pid), time.monotonic()
    time.sleep(seconds)  # a measurement over time, not a wait for an event
    c1, t1 = main_thread_cpu(pid), time.monotonic()
    return 100 * (c1 - c0) / (t1 - t0)


def test_hidden_title_sleeps(e2e):
    server = e2e.xserver()
    game = e2e.start_on_title(server)
    shown = cpu_share(game.pid, 1)

    game.window.unmap()
    server.conn.sync()
    wait_until(lambda: server.map_state(game.window) == "unmapped", 10, "unmapped window",
               found=lambda: server.map_state(game.window))
    hidden = cpu_share(game.pid, 2)
    assert hidden < 10, (
        f"hidden, the title's main thread should use under 10% of a core; found {hidden:.0f}% "
        f"(shown: {shown:.0f}%)"
    )
    assert game.running(), f"the program ended while hidden: {game.stderr()!r}"

    # Shown again: the title frame comes back (the window's picture is black until drawn).
    game.window.map()
    server.conn.sync()
    game.wait_window(10)
    game.wait_title(10)
    game.escape_ends_game()


def hide(e2e):
    server = e2e.xserver()
    game = e2e.start_on_title(server)
    game.window.unmap()
    server.conn.sync()
    wait_until(lambda: server.map_state(game.window) == "unmapped", 10, "unmapped window",
               found=lambda: server.map_state(game.window))
    return game


# A request to stop, and what the program ends with: exit code and stderr.
STOPS = {
    "close-button": (lambda game: game.close(), 0, ""),
    "SIGTERM": (lambda game: game.signal(signal.SIGTERM), 0, ""),
    "SIGINT": (lambda game: game.signal(signal.SIGINT), 130, "chromafall: interrupted"),
}


@pytest.mark.parametrize("stop", list(STOPS))
def test_hidden_title_ends_on_a_stop_request(e2e, stop):
    request, code, stderr = STOPS[stop]
    game = hide(e2e)
    request(game)
    game.check_exit(code, stderr, 10, f"the hidden title on {stop}")

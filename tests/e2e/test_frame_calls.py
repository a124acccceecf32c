"""The game's stand-ins for the C library's shared-memory calls, which make the frame it shares
with the X server, act on that frame alone: a library of the game's process that uses System V
shared memory of its own gets what the system promises, with the mode, attach count and lifetime
it asked for, before the window opens, while the mode is set and while a game is played, on a
server that takes the frame as a descriptor and on an older one that takes a system segment."""

import os

import pytest

from harness import build_path, older_server_env, system_segments, wait_until


def sysv_user_env(tmp, environment):
    """The environment that preloads the System V user beside what `environment` preloads, and
    where it reports."""
    ask = tmp / "sysv-ask"
    os.mkfifo(ask)
    preload = " ".join(p for p in (environment.get("LD_PRELOAD", ""),
                                   str(build_path("tests", "libsysv_user.so"))) if p)
    return ask, dict(environment, LD_PRELOAD=preload, CHROMAFALL_SYSV_ASK=str(ask),
                     CHROMAFALL_SYSV_REPORT=str(tmp / "sysv"))


def sysv_report(tmp, when, game):
    """The user's report of `when` ("start", "running"): (rounds, [failures])."""
    path = tmp / f"sysv.{when}"
    wait_until(lambda: path.exists() or not game.running(), 60, f"the System V user's {when} report")
    assert path.exists(), f"the game ended before the {when} report: {game.stderr()!r}"
    head, *faults = path.read_text().splitlines()
    _, rounds, _ = head.split()
    return int(rounds), faults


@pytest.mark.parametrize("older_server", [False, True], ids=["frame-file", "frame-segment"])
def test_a_library_of_shared_memory_in_the_game_gets_the_system_own(e2e, older_server):
    server = e2e.xserver()
    before = set(system_segments())
    ask, env = sysv_user_env(e2e.tmp, older_server_env() if older_server else {})
    game = e2e.start_on_title(server, env=env)
    rounds, faults = sysv_report(e2e.tmp, "start", game)
    assert not faults, f"before the window opened: {faults}"

    game.start_a_game()
    game.wait_playfield()
    with open(ask, "w") as fifo:
        fifo.write("x")
    rounds, faults = sysv_report(e2e.tmp, "running", game)
    assert rounds > 0, "the user never checked while the game ran"
    assert not faults, f"in {rounds} rounds while the mode was set and the game played: {faults}"

    game.signal(15)
    game.check_exit(0)
    left = [i for i, (_, cpid, _) in system_segments().items()
            if cpid == game.pid and i not in before]
    assert not left, f"segments of the game left behind: {left}"

"""The frame memory the game shares with the X server never outlives the game, however it ends:
killed by SIGKILL on the title and in a game, with its X server killed, by the stop deadline
(SIGTERM while the server is stopped), and by Escape. While the game runs its segments are
already marked for removal; once it has ended and the server has let go, none of them is
left."""

import signal
from pathlib import Path

import pytest

from harness import wait_until

SHM_DEST = 0o1000  # the mode bit of a segment marked for removal


def segments():
    """{id: (mode, creator's pid)} of every shared memory segment of this IPC namespace."""
    table = {}
    for line in Path("/proc/sysvipc/shm").read_text().splitlines()[1:]:
        fields = line.split()
        table[int(fields[1])] = (int(fields[2], 8), int(fields[4]))
    return table


def sigkill(game, server):
    game.signal(signal.SIGKILL)


def server_killed(game, server):
    server.kill(signal.SIGKILL)


def stop_deadline(game, server):
    server.pause()
    game.signal(signal.SIGTERM)


def escape(game, server):
    game.key("Escape")


@pytest.mark.parametrize("in_game, end", [
    (False, sigkill), (True, sigkill), (False, server_killed), (False, stop_deadline),
    (False, escape),
], ids=["sigkill-title", "sigkill-game", "server-killed", "stop-deadline", "escape"])
def test_no_segment_outlives_the_game(e2e, in_game, end):
    server = e2e.xserver()
    before = set(segments())
    game = e2e.start_on_title(server)
    if in_game:
        game.start_a_game()

    # Those of its process id that were not there before it started (a segment left by an older
    # process of the same id is not its own).
    def own():
        return {i: mode for i, (mode, pid) in segments().items()
                if pid == game.pid and i not in before}

    # (A machine at its limit of segments, kernel.shmmni, gives the game none.)
    ids = wait_until(own, 10, "shared memory segment of the game", found=lambda: segments())
    unmarked = {i: oct(mode) for i, mode in ids.items() if not mode & SHM_DEST}
    assert not unmarked, f"segments not marked for removal while the game runs: {unmarked}"

    end(game, server)
    try:
        assert game.wait_exit(15) is not None, f"{end.__name__}: the program still runs 15 s later"
    finally:
        if server.running():
            server.resume()
    wait_until(lambda: not set(ids) & set(segments()), 10, "removal of the game's segments",
               found=lambda: f"left behind: {sorted(set(ids) & set(segments()))}")

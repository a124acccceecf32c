"""Errors the X server reports. In another IPC namespace (as in a container) the game still
shares its frame with the server, as an in-memory file sent on the connection: the title and a
game are drawn, and Escape twice ends the program with code 0 and nothing on stderr. Any other
refused request ends the program with one line of its own naming the error and exit code 1,
never a crash: here another client destroys the game's window, on the title and in a game, and
the game's next use of it is refused. test_without_shared_memory.py holds the same cases for a
server without the shared-memory extension.

A server that cannot attach the game's frame (one older than MIT-SHM 1.2, which takes no frame
as a descriptor, in an IPC namespace of its own, as in a container) refuses it: the game sets its
mode again without shared memory, lets its segment go and plays as before."""

import re
import subprocess
from pathlib import Path

import pytest

from harness import older_server_env, system_segments


def ipc_namespace():
    """The words that give a program an IPC namespace of its own, as root or else inside a user
    namespace of its own; the test is skipped where this machine allows neither."""
    for words in (["unshare", "--ipc"], ["unshare", "--map-root-user", "--ipc"]):
        if subprocess.run([*words, "true"], stderr=subprocess.DEVNULL).returncode == 0:
            return words
    pytest.skip("this machine gives no IPC namespace of its own")


def plays_a_game(e2e, server, prefix=(), env=None, while_on_title=None):
    """The title, a game, Escape back to the title, and Escape ending the program; while the
    title shows, while_on_title(game) when given."""
    game = e2e.start_on_title(server, prefix=list(prefix), env=env)
    if while_on_title:
        while_on_title(game)
    game.start_a_game()
    game.key("Escape")
    game.wait_title(10)
    game.escape_ends_game()


REFUSED = re.compile(r"chromafall: the display refused a request: Bad.* \(.*\)")


def ends_on_a_refused_request(e2e, server, in_game, prefix=()):
    """Another client destroys the game's window; the game's next use of it is refused."""
    game = e2e.start_on_title(server, prefix=list(prefix))
    if in_game:
        game.start_a_game()
    game.window.destroy()
    server.conn.sync()
    game.check_exit(1, REFUSED, 10, "the window destroyed by another client")


def test_plays_in_another_ipc_namespace(e2e):
    plays_a_game(e2e, e2e.xserver(), ipc_namespace())


@pytest.mark.parametrize("in_game, own_namespace", [(False, False), (True, False), (False, True)],
                         ids=["title", "game", "title-in-another-ipc-namespace"])
def test_refused_request_ends_the_program(e2e, in_game, own_namespace):
    ends_on_a_refused_request(e2e, e2e.xserver(), in_game,
                              ipc_namespace() if own_namespace else ())


def test_plays_when_the_server_cannot_attach_the_frame(e2e):
    server = e2e.xserver(prefix=ipc_namespace())

    def no_frame_shared(game):
        held = [line for line in Path(f"/proc/{game.pid}/maps").read_text().splitlines()
                if "SYSV" in line or "chromafall-frame" in line]
        assert not held, f"the game still maps a frame the server refused: {held}"
        made = [i for i, (_, cpid, _) in system_segments().items() if cpid == game.pid]
        assert not made, f"the game's segments {made} remain"

    plays_a_game(e2e, server, env=older_server_env(), while_on_title=no_frame_shared)

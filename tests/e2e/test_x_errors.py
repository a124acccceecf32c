"""Errors the X server reports. A server that cannot attach the game's shared frame memory (one
in another IPC namespace, as in a container or over ssh -X) still shows the game: under `unshare
--ipc` the title and a game are drawn, and Escape twice ends it with code 0 and nothing on
stderr. Any other refused request ends the program with one line of its own naming the error and
exit code 1, never a crash: here another client destroys the game's window, on the title and in
a game, with shared memory and without, and the game's next use of it is refused."""

import re
import subprocess

import pytest


def ipc_namespace():
    """The words that give a program an IPC namespace of its own, as root or else inside a user
    namespace of its own; the test is skipped where this machine allows neither."""
    for words in (["unshare", "--ipc"], ["unshare", "--map-root-user", "--ipc"]):
        if subprocess.run([*words, "true"], stderr=subprocess.DEVNULL).returncode == 0:
            return words
    pytest.skip("this machine gives no IPC namespace of its own")


def test_plays_without_shared_memory(e2e):
    game = e2e.start_on_title(e2e.xserver(), prefix=ipc_namespace())
    game.start_a_game()
    game.key("Escape")
    game.wait_title(10)
    game.escape_ends_game()


REFUSED = re.compile(r"chromafall: the display refused a request: Bad.* \(.*\)")


@pytest.mark.parametrize("in_game, shared", [(False, True), (True, True), (False, False)],
                         ids=["title", "game", "title-without-shared-memory"])
def test_refused_request_ends_the_program(e2e, in_game, shared):
    # Without shared memory the refused request is one of the core protocol.
    prefix = [] if shared else ipc_namespace()
    server = e2e.xserver()
    game = e2e.start_on_title(server, prefix=prefix)
    if in_game:
        game.start_a_game()
    game.window.destroy()
    server.conn.sync()
    game.check_exit(1, REFUSED, 10, "the window destroyed by another client")

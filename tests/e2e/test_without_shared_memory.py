"""A server without the shared-memory extension (as over ssh -X, or a server started without
it) gets every frame through the connection: the title and a game are drawn, Escape twice ends
the program with code 0 and nothing on stderr, and a refused request, one of the core protocol
here, ends it with one line and exit code 1."""

import pytest

from test_x_errors import ends_on_a_refused_request, plays_a_game

WITHOUT_SHARED_MEMORY = ("-extension", "MIT-SHM")


def test_plays_without_shared_memory(e2e):
    plays_a_game(e2e, e2e.xserver(args=WITHOUT_SHARED_MEMORY))


@pytest.mark.parametrize("in_game", [False, True], ids=["title", "game"])
def test_refused_request_ends_the_program(e2e, in_game):
    ends_on_a_refused_request(e2e, e2e.xserver(args=WITHOUT_SHARED_MEMORY), in_game)

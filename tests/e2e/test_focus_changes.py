"""Escape held to end a game, and the input focus moved while it is still held: the title that
follows waits for the key's release however the focus goes, and only a new Escape ends the
program (with code 0). First without a window manager, the focus moved to PointerRoot with the
pointer over the game's window and back; then under openbox, the focus moved to another window
and back to the game's, a few times, while Escape is held. A key let go while another window has
the focus is up when the focus comes back: the next Escape ends the program."""

from Xlib import X


def escape_held_to_title(game):
    """A game started, then Escape pressed and held until the title shows."""
    game.start_a_game()
    game.key_down("Escape")
    game.wait_title(10)


def released_then_escape_ends(game, what):
    """Escape let go, the title stays; a new Escape ends the program."""
    game.key_up("Escape")
    game.stays_on_title(1, f"{what}: the title after Escape is released")
    game.escape_ends_game()


def test_focus_to_pointer_root_and_back(e2e):
    # No window manager: the focus follows the pointer, which is over the window.
    server = e2e.xserver()
    game = e2e.start_on_title(server)
    escape_held_to_title(game)
    server.conn.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
    server.conn.sync()
    game.stays_on_title(2, "PointerRoot: the title while Escape is held on")
    server.conn.set_input_focus(game.window, X.RevertToPointerRoot, X.CurrentTime)
    server.conn.sync()
    game.stays_on_title(1, "the focus back: the title while Escape is held on")
    released_then_escape_ends(game, "PointerRoot")


def beside_another_window(e2e):
    """Under openbox, a window of the test's own and the game with Escape held to its title."""
    server = e2e.xserver(window_manager=True)
    server.make_window("other")
    other = server.find_window("other")
    game = e2e.start_on_title(server)
    escape_held_to_title(game)
    return server, other, game


def test_focus_to_another_window_and_back(e2e):
    server, other, game = beside_another_window(e2e)
    for round in (1, 2, 3):
        server.activate(other)
        server.activate(game.window)
        game.stays_on_title(1, f"openbox, round {round}: the title while Escape is held on")
    released_then_escape_ends(game, "openbox")


def test_released_while_the_focus_is_away(e2e):
    # The release goes to the other window, never to the game's: when the focus comes back the
    # keyboard says Escape is up, and the first press after that is a new one.
    server, other, game = beside_another_window(e2e)
    server.activate(other)
    game.key_up("Escape")
    server.activate(game.window)
    game.escape_ends_game()

"""Escape held to end a game, and the input focus moved while it is still held: the title that
follows waits for the key's release however the focus goes, and only a new Escape ends the
program (with code 0). First without a window manager, the focus moved to PointerRoot with the
pointer over the game's window and back; then under openbox, the focus moved to another window
and back to the game's, a few times, while Escape is held."""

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


def test_focus_to_another_window_and_back(e2e):
    server = e2e.xserver(window_manager=True)
    server.make_window("other")
    other = server.find_window("other")
    game = e2e.start_on_title(server)
    escape_held_to_title(game)
    for round in (1, 2, 3):
        server.activate(other)
        server.activate(game.window)
        game.stays_on_title(1, f"openbox, round {round}: the title while Escape is held on")
    released_then_escape_ends(game, "openbox")

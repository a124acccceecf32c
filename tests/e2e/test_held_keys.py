"""Keys held as a person holds them, with the X server repeating them: Escape held for two
seconds ends the game and the program stays on the title screen; Down held through a whole game,
until a column overflows, does not start the next game. On the title screen a key pressed after
it opened acts at once, and Escape there ends the program with code 0."""


def test_held_keys_end_one_game_only(e2e):
    game = e2e.start_on_title(e2e.xserver())

    # Escape held in a game ends it; held on for two seconds more, it ends nothing else.
    game.start_a_game()
    game.key_down("Escape")
    game.wait_title(10)
    game.stays_on_title(2, "the title while Escape is held on")
    game.key_up("Escape")
    game.stays_on_title(1, "the title after Escape is released")

    # A key pressed now acts at once.
    game.start_a_game()

    # Down held through a whole game: every piece drops into column 7 until one overflows.
    game.key_down("Down")
    game.wait_title(120)
    game.stays_on_title(2, "the title while Down is held on")
    game.key_up("Down")
    game.stays_on_title(1, "the title after Down is released")

    game.escape_ends_game()

"""Keys held as a person holds them, with the X server repeating them: Escape held for two
seconds ends the game and the program stays on the title screen; Down held through a whole game,
until a column overflows, does not start the next game. On the title screen a key pressed after
it opened acts at once, and Escape there ends the program with code 0."""


def test_held_keys_end_one_game_only(e2e):
    game = e2e.start_on_title(e2e.xserver())
    # Escape held in a game ends it at once; Down held drops every piece into column 7 until
    # one overflows. Held on for two seconds more, neither does anything else, and after each
    # a new key on the title acts at once (it starts the next game).
    for key, ends_within in [("Escape", 10), ("Down", 120)]:
        game.start_a_game()
        game.key_down(key)
        game.wait_title(ends_within)
        game.stays_on_title(2, f"the title while {key} is held on")
        game.key_up(key)
        game.stays_on_title(1, f"the title after {key} is released")
    game.escape_ends_game()

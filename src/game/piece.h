// The falling piece under the player's control.
#pragma once

#include "frame/pacing.h"
#include "game/overlays.h"

// Lets the piece fall until it lands (landing_column = its column) or the player quits (0): with
// Escape held, after an Escape press read from the key buffer, or when the program is to stop.
void drop_piece();

// Reads the key buffer up to its first Escape press, which it remembers, and no further once it
// has one: the presses after that Escape are left for the title screen. Every paced step of a
// game calls it after its wait, so a press too short to be seen held still ends the game: before
// the next step of the falling piece, or once a landing's clears are done.
void read_escape_presses();
// One paced step of a game's animation after its own logic: the overlays' update, the loop's
// frame when one is due, the overlays' erase, the wait, then the Escape presses read.
template <typename Frame>
void game_step(Pacing& pace, Frame frame) {
    paced_step(pace, update_overlays, frame, erase_overlays);
    read_escape_presses();
}
// Whether an Escape press has been read in this game.
bool escape_pressed();
// A new game: no Escape press read yet.
void forget_escape();

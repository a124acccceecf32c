// The playfield: the board well with the side labels, the background tile and the frame pieces
// of the two side panels.
#pragma once

#include <allegro.h>

namespace art {

BITMAP* board_well();                 // object 0, drawn over the whole window after the tiles
BITMAP* background_tile();            // object 52
BITMAP* frame_edge(bool horizontal);  // object 13 (horizontal, 32x16) and 19 (vertical, 16x32)
// Objects 25, 31, 37, 43: a 16x16 corner whose panel inside lies towards (dx, dy), each -1 or 1.
BITMAP* frame_corner(int dx, int dy);

}  // namespace art

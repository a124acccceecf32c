// The gems: the block images of the four colours, each with its own hue and face symbol.
#pragma once

#include <allegro.h>

#include "paint.h"

namespace art {

// The body colour of the gem of colour 1..4.
Rgb gem_colour(int colour);

// A gem of colour 1..4, `size` pixels square, with its corner at (x0, y0). Gems of 16 pixels
// or more carry the colour's symbol and a glint; smaller ones are plain.
void draw_gem(BITMAP* bmp, int x0, int y0, int size, int colour);

// Objects 67, 78, 81, 86: the 32x32 block image of colour 1..4.
BITMAP* block_image(int colour);

}  // namespace art

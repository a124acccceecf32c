// The body colours of the four gems, shared by the block images and the desktop icon.
#pragma once

namespace art {

// Spread in lightness as well as hue, so that each pair stays apart under every kind of colour
// blindness: a mid red, a light aqua, a dark blue and a bright yellow. Indexed by colour 1..4.
constexpr int gem_rgb[5][3] = {
    {0, 0, 0},       // unused
    {204, 40, 44},   // colour 1: red
    {64, 196, 222},  // colour 2: the rare aqua
    {44, 66, 182},   // colour 3: blue
    {246, 206, 52},  // colour 4: yellow
};

}  // namespace art

// The game's icon, four cut gems in its colours, two by two: as pixels at any size (the desktop
// icons and the window's own) and as a scalable picture drawn from the same shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// One pixel: red, green, blue and opacity, 0 to 255 each.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// The smallest and largest sizes the icon is drawn at, in pixels.
constexpr int icon_min_size = 16;
constexpr int icon_max_size = 1024;

// The icon `size` pixels square, row by row.
std::vector<Rgba> draw_icon(int size);

// The icon as an SVG document, `size` pixels square at 100 %, laid out as draw_icon lays out
// that size.
std::string icon_svg(int size);

}  // namespace art

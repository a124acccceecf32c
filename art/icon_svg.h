// The game's icon, four cut gems in its colours, two by two, as an SVG document: the scalable
// icon, and the source rsvg-convert renders each desktop icon size from.
#pragma once

#include <string>

namespace art {

// The smallest and largest sizes the icon is laid out for, in pixels.
constexpr int icon_min_size = 16;
constexpr int icon_max_size = 1024;

// The icon as an SVG document, `size` pixels square at 100 %, laid out for that size: the gems
// snapped to whole pixels, the shadow and the sparkle only where they are big enough to read.
std::string icon_svg(int size);

}  // namespace art

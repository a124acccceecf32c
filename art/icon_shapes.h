// The shapes and shades of the icon (icon_svg.cpp draws it with them), and where each gem stands
// at a given size.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "palette.h"

namespace art::icon_shapes {

constexpr double corner = 0.14;  // the gems' corner radius, in gem sides

// The dark rim: its shade, and its width in gem sides (at least a pixel).
constexpr double rim_shade = -0.55;
constexpr double rim_width = 0.045;
// The flat table in the middle begins this far in from each side, in gem sides; lit from the
// top-left, its shade runs from table_light to table_light - table_fall along the diagonal.
constexpr double inset = 0.27;
constexpr double table_light = 0.22;
constexpr double table_fall = 0.38;
// The glint on the table: an ellipse, its centre and half axes in gem sides, and how white.
constexpr double glint_x = 0.38, glint_y = 0.37, glint_rx = 0.085, glint_ry = 0.055;
constexpr double glint_white = 0.8;
// The four facets between rim and table.
constexpr double facet_top = 0.42, facet_left = 0.2, facet_right = -0.25, facet_bottom = -0.45;
// The soft shadow, down and to the right, from this size up: offset and blur in icon sides.
constexpr int shadow_from = 32;
constexpr double shadow_offset = 0.025, shadow_blur = 0.03, shadow_opacity = 0.35;
// The sparkle on the rare aqua gem, from this size up: its centre and reach in gem sides.
constexpr int sparkle_from = 48;
constexpr double sparkle_x = 0.76, sparkle_y = 0.25, sparkle_reach = 0.2;

struct Colour {
    double r, g, b;
};

inline Colour gem_body(int colour) {
    return {double(gem_rgb[colour][0]), double(gem_rgb[colour][1]), double(gem_rgb[colour][2])};
}
// Top-left, top-right, bottom-left, bottom-right.
inline const Colour gem_colours[4] = {gem_body(1), gem_body(4), gem_body(3), gem_body(2)};

constexpr Colour white = {255, 255, 255};

inline Colour mix(Colour a, Colour b, double k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
}

// k > 0 lightens towards white, k < 0 darkens towards black.
inline Colour shade(Colour c, double k) {
    return k >= 0 ? mix(c, white, k) : mix(c, {0, 0, 0}, -k);
}

// Signed distance from (x, y) to a square of side `side` at (x0, y0) with corners rounded by
// `radius`: negative inside.
inline double rounded_square(double x, double y, double x0, double y0, double side, double radius) {
    const double half = side / 2;
    const double qx = std::fabs(x - x0 - half) - (half - radius);
    const double qy = std::fabs(y - y0 - half) - (half - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

struct Cell {
    double x, y, side;  // in pixels
};

// The two-by-two layout of one size, snapped to whole pixels so that small icons stay sharp.
inline std::vector<Cell> layout(int size) {
    int gap = std::max(1, static_cast<int>(std::lround(size * 0.05)));
    const int margin = std::max(1, static_cast<int>(std::lround(size * 0.04)));
    if ((size - gap) % 2 != 0)
        ++gap;
    const int side = (size - 2 * margin - gap) / 2;
    const int start = (size - 2 * side - gap) / 2;
    std::vector<Cell> cells;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            cells.push_back({static_cast<double>(start + col * (side + gap)),
                             static_cast<double>(start + row * (side + gap)),
                             static_cast<double>(side)});
    return cells;
}

inline double rim_of(const Cell& cell) {
    return std::max(1.0, cell.side * rim_width);
}

}  // namespace art::icon_shapes

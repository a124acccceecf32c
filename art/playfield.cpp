#include "playfield.h"

#include <algorithm>
#include <cmath>

#include "paint.h"

namespace art {

namespace {

// Where things stand in the window.
constexpr int board_left = t, board_right = t + 13 * t, board_bottom = 14 * t;
constexpr int rim = t / 4;  // the tube around the board
constexpr int far = 10000;  // a rectangle edge that never comes near

const Rgb slate = {100, 110, 138};  // the board: mid-tone under dark text and white sparks
const Rgb brass = {196, 150, 74};

}  // namespace

BITMAP* frame_edge(bool horizontal) {
    BITMAP* bmp = horizontal ? canvas(t, t / 2) : canvas(t / 2, t);
    if (horizontal)
        tube_around(bmp, -far, t / 2, far, far, t / 2, brass, true);  // the inside below
    else
        tube_around(bmp, t / 2, -far, far, far, t / 2, brass, true);  // the inside to the right
    return bmp;
}

BITMAP* frame_corner(int dx, int dy) {
    BITMAP* bmp = canvas(t / 2, t / 2);
    const int h = t / 2;
    tube_around(bmp, dx > 0 ? h : -far, dy > 0 ? h : -far, dx > 0 ? far : 0, dy > 0 ? far : 0, h,
                brass, true);
    return bmp;
}

BITMAP* board_well() {
    BITMAP* bmp = canvas(20 * t, 15 * t);
    // The well: slate with a faint mark at every cell corner and a soft shadow under its left
    // wall.
    for (int y = 0; y < board_bottom; ++y)
        for (int x = board_left; x < board_right; ++x) {
            const int cx = (x - board_left) % t, cy = y % t;
            // Columns alternate a shade apart, so that a player can count them.
            Rgb p = shade(slate, (x - board_left) / t % 2 ? -0.025 : 0.025);
            const bool corner_mark = (cx == 0 || cx == t - 1) && (cy == 0 || cy == t - 1);
            const bool cell_line = cx == 0 || cy == 0;
            if (corner_mark)
                p = shade(p, -0.16);
            else if (cell_line)
                p = shade(p, -0.05);
            const int from_wall = x - board_left;
            if (from_wall < 6)
                p = shade(p, -0.03 * (6 - from_wall));
            putpixel(bmp, x, y, col(p));
        }
    // The rim on the left, right and bottom, rounded at the two lower corners.
    BITMAP* ring = canvas(bmp->w, bmp->h);
    tube_around(ring, board_left, -far, board_right, board_bottom, rim, brass, false);
    draw_sprite(bmp, ring, 0, 0);
    destroy_bitmap(ring);
    // Labels for the preview and the two panels, where nothing else is drawn.
    const Rgb ink = {240, 228, 196}, shadow = {24, 20, 28};
    label(bmp, "NEXT", 16 * t + t / 2, t - 12, ink, shadow);
    label(bmp, "SCORE", 17 * t + t / 2, 9 * t - t / 2 - 12, ink, shadow);
    label(bmp, "TIME", 17 * t + t / 2, 13 * t - t / 2 - 12, ink, shadow);
    return bmp;
}

BITMAP* background_tile() {
    // Low square studs, each lit from the upper left, in a muted indigo.
    BITMAP* bmp = canvas(t, t);
    const Rgb base = {82, 80, 122};
    constexpr int stud = t / 2;
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x) {
            const double u = (x % stud) + 0.5 - stud / 2.0, v = (y % stud) + 0.5 - stud / 2.0;
            double nx = 0, ny = 0;
            if (std::fabs(u) >= std::fabs(v))
                nx = u > 0 ? 0.3 : -0.3;
            else
                ny = v > 0 ? 0.3 : -0.3;
            putpixel(bmp, x, y, col(lit(base, nx, ny)));
        }
    return bmp;
}

}  // namespace art

// The colours the title and the playfield are known by, as makecol takes them. The build also
// writes them, with where they show, for the real-window tests (tests/e2e/screen_table.cpp).
#pragma once

#include <allegro.h>

struct Rgb {
    int r;
    int g;
    int b;
};

constexpr Rgb title_frame_rgb = {12, 25, 0};    // every frame of the title, very dark green
constexpr Rgb test_line_rgb = {200, 200, 255};  // the title's test lines, pale blue
constexpr Rgb goal_bar_rgb = {255, 32, 32};     // the two goal bars, red

// makecol of one of them.
inline int make_colour(const Rgb& c) {
    return makecol(c.r, c.g, c.b);
}

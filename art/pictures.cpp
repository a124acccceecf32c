#include "pictures.h"

#include <algorithm>
#include <cmath>

#include "gems.h"
#include "paint.h"

namespace art {

namespace {

// Block letters, five cells by seven.
const char* const glyphs[][7] = {
    {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "},  // C
    {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},  // H
    {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"},  // R
    {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "},  // O
    {"#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"},  // M
    {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},  // A
    {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "},  // F
    {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"},  // L
};

}  // namespace

// A dark plaque in a brass tube: "CHROMAFALL" in small gems of the four colours, the four
// block gems with what each is worth, and the keys.
BITMAP* title_picture() {
    const int word[] = {0, 1, 2, 3, 4, 5, 6, 5, 7, 7};  // C H R O M A F A L L
    constexpr int letters = sizeof(word) / sizeof(word[0]);
    constexpr int cell = 9, w = 620, h = 272, border = t / 4;
    BITMAP* bmp = canvas(w, h);
    // The plaque: deep blue, darker towards the bottom, with rounded corners left by the tube.
    for (int y = border; y < h - border; ++y)
        for (int x = border; x < w - border; ++x)
            putpixel(bmp, x, y, col(mix({30, 36, 72}, {12, 14, 32}, double(y) / h)));
    tube_around(bmp, border, border, w - border, h - border, border, {196, 150, 74}, false);

    const int word_w = letters * 6 * cell - cell;
    const int left = (w - word_w) / 2, top = 26;
    for (int i = 0; i < letters; ++i)
        for (int row = 0; row < 7; ++row)
            for (int c = 0; c < 5; ++c)
                if (glyphs[word[i]][row][c] == '#')
                    draw_gem(bmp, left + (i * 6 + c) * cell, top + row * cell, cell, 1 + i % 4);

    // Each gem with the least group that bursts and its points per block.
    const Rgb ink = {236, 228, 200}, dim = {150, 160, 196}, gold = {255, 204, 64},
              shadow = {6, 8, 16};
    const char* const groups[] = {"", "groups of 2", "groups of 3", "groups of 4", "groups of 6"};
    const char* const points[] = {"", "1 point", "8 points", "1 point", "2 points"};
    constexpr int spacing = 128;
    const int row_top = top + 7 * cell + 26;
    for (int colour = 1; colour <= 4; ++colour) {
        const int centre = w / 2 + (2 * colour - 5) * spacing / 2;
        draw_gem(bmp, centre - t / 2, row_top, t, colour);
        label(bmp, groups[colour], centre, row_top + t + 10, dim, shadow);
        label(bmp, points[colour], centre, row_top + t + 22, colour == 2 ? gold : ink, shadow);
    }
    const int keys_top = row_top + t + 54;
    label(bmp, "Left, Right: slide    Up: cycle the colours    Down: fall faster", w / 2, keys_top,
          dim, shadow);
    label(bmp, "Escape: end the game, or quit on the title screen", w / 2, keys_top + 14, dim,
          shadow);
    return bmp;
}

// A glass gauge whose liquid drains and turns from green to red, stage by stage. Every picture
// has the tube, its ticks and its glint in the same place, so the strips that the clock cuts from
// neighbouring stages join into one gauge with a sloping front.
BITMAP* clock_picture(int stage) {
    constexpr int w = 3 * t, h = t, stages = 7;
    constexpr int tube_top = 6, tube_bottom = 26;  // the liquid's room, rows [top, bottom)
    // Green to red, each a little darker than the one before.
    const Rgb liquids[stages] = {{80, 232, 120}, {150, 222, 72}, {206, 200, 52}, {226, 164, 44},
                                 {228, 120, 40}, {218, 78, 36},  {200, 44, 36}};
    const double k = double(stage) / stages;
    const int level = static_cast<int>(std::lround((tube_bottom - tube_top) * (1.0 - k)));
    const Rgb glass = mix({24, 30, 40}, {56, 12, 16}, k);  // empty glass reddens as time runs out
    BITMAP* bmp = canvas(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb p = {14, 16, 22};  // the panel around the tube
            if (y >= tube_top - 2 && y < tube_bottom + 2 && x >= 2 && x < w - 2) {
                // Glass lit as a lying cylinder.
                const double across = (y + 0.5 - (tube_top + tube_bottom) / 2.0) / 12.0;
                p = lit(glass, 0, across, 0.5);
                if (stage < stages && y >= tube_bottom - level && y < tube_bottom) {
                    p = lit(liquids[stage], 0, 0.8 * across, 0.6);
                    if (y == tube_bottom - level)
                        p = shade(p, 0.35);  // the surface
                }
                if (y == tube_top - 2 || y == tube_bottom + 1 || x == 2 || x == w - 3)
                    p = shade(glass, -0.5);  // the tube's wall
            }
            if (y == tube_top && x >= 4 && x < w - 4)
                p = mix(p, {255, 255, 255}, 0.45);  // a glint along the glass
            if (x % 12 == 6 && (y == 1 || y == 2 || y == h - 3 || y == h - 2))
                p = {150, 156, 170};  // ticks above and below the tube
            putpixel(bmp, x, y, col(p));
        }
    return bmp;
}

}  // namespace art

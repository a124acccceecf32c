// Writes what the real-window tests look for on the screen, from the game's own tables: the
// colours of the title's frame, its test lines and the goal bars as makecol takes them, and a
// place where each shows. One line each, "<name> <numbers>"; tests/e2e/xharness/screen.py reads
// them.
//
// Usage: chromafall_screen_table <output file>

#include <cstdio>

#include "effects/marker.h"
#include "frame/colours.h"
#include "frame/window.h"
#include "state/state.h"

namespace {

void colour(std::FILE* out, const char* name, const Rgb& c) {
    std::fprintf(out, "%s %d %d %d\n", name, c.r, c.g, c.b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chromafall_screen_table <output file>\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    colour(out, "title_frame", title_frame_rgb);
    colour(out, "test_line", test_line_rgb);
    colour(out, "goal_bar", goal_bar_rgb);
    // A point of the title's frame far from its block (at the top left) and its lines.
    std::fprintf(out, "title_point %d %d\n", gfx_width * 15 / 16, gfx_height * 5 / 6);
    // The middle of the left goal bar as a game starts: it stands left of the board, its top
    // dash_drop below the goal row's, a quarter of a tile high.
    int bar_top = level_y(starting_goal_row) + dash_drop;
    std::fprintf(out, "playfield_point %d %d\n", tile_size / 2, bar_top + tile_size / 8);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

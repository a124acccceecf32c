/*
 * Draws a line of dashes that sways sideways while it follows max_height up or down, and paints
 * the fixed goal bars once into all three layers. Drawing and erasing both work out the dashes'
 * places from marker_y and marker_phase, so a frame must erase the line before updating it and
 * draw it afterwards.
 */
#include "effects/marker.h"

#include <cstdlib>

#include "frame/colours.h"
#include "frame/layers.h"
#include "lifecycle/fatal_error.h"
#include "state/state.h"

BITMAP* marker_dash = nullptr;
BITMAP* marker_bar = nullptr;
int marker_y = 0;
int marker_phase = 0;

namespace {

constexpr int dash_count = column_count;  // one over each column
constexpr int dash_w = tile_size / 2;
constexpr int dash_h = tile_size / 4;

// The offset stays under half a tile and a dash is half a tile wide, so each keeps to its column:
// at tile_size 32 and phase 31 it is 15 pixels.
int dash_x(int i) {
    return board_left + i * tile_size + tile_size * std::abs(marker_phase) / 64;
}

void draw_goal_bars(BITMAP* layer, int gy) {
    draw_sprite(layer, marker_bar, column_count * tile_size + board_left, gy);
    draw_sprite_v_flip(layer, marker_bar, 0, gy);
    if (layer == back_buffer) {
        mark_changed(column_count * tile_size + board_left, gy, marker_bar->w, marker_bar->h);
        mark_changed(0, gy, marker_bar->w, marker_bar->h);
    }
}

}  // namespace

void init_marker() {
    marker_dash = create_required_bitmap(dash_w, dash_h, "marker dash");
    clear_to_color(marker_dash, makecol(255, 255, 128));
    marker_bar = create_required_bitmap(tile_size, tile_size / 4, "goal bar");
    clear_to_color(marker_bar, make_colour(goal_bar_rgb));
    marker_phase = 0;
    marker_y = level_y(max_height);
    int gy = level_y(goal_row) + dash_drop;
    // The bars go into the other two layers as well, so a restore from either brings them back.
    draw_goal_bars(back_buffer, gy);
    draw_goal_bars(field_layer, gy);
    draw_goal_bars(clean_layer, gy);
}

void update_marker() {
    int target = level_y(max_height);
    if (target > marker_y)
        marker_y += tile_size / 8;
    else if (target < marker_y)
        marker_y -= tile_size / 8;
    marker_phase += 1;
    // 31 and -31 give the same offset, so the sway turns round without a jump.
    if (marker_phase > 31)
        marker_phase = -31;
}

void draw_marker() {
    for (int i = 0; i < dash_count; ++i) {
        draw_sprite(back_buffer, marker_dash, dash_x(i), marker_y + dash_drop);
        mark_changed(dash_x(i), marker_y + dash_drop, dash_w, dash_h);
    }
}

void erase_marker() {
    for (int i = 0; i < dash_count; ++i)
        restore_rect(dash_x(i), marker_y + dash_drop, dash_w, dash_h);
}

void free_marker() {
    destroy_bitmap(marker_dash);
    destroy_bitmap(marker_bar);
    marker_dash = nullptr;
    marker_bar = nullptr;
}

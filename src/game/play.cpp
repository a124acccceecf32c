#include "game/play.h"

#include <allegro.h>

#include <cstdlib>

#include "data/game_data.h"
#include "frame/layers.h"
#include "frame/text.h"
#include "frame/timers.h"
#include "frame/window.h"
#include "game/clears.h"
#include "game/groups.h"
#include "game/overlays.h"
#include "game/piece.h"
#include "lifecycle/fatal_error.h"
#include "lifecycle/startup.h"
#include "lifecycle/stop.h"
#include "state/state.h"
#include "sys/os.h"

namespace {

void make_burst_sprite() {
    burst_sprite = create_required_bitmap(tile_size, tile_size, "burst sprite");
    clear_to_color(burst_sprite, mask_color);
    circlefill(burst_sprite, tile_size / 2, tile_size / 2, tile_size / 2, makecol(255, 0, 0));
    circlefill(burst_sprite, tile_size / 2, tile_size / 2, 3 * tile_size / 8, makecol(255, 255, 0));
    circlefill(burst_sprite, tile_size / 2, tile_size / 2, tile_size / 4, makecol(255, 255, 255));
}

void clear_board() {
    for (int n = 0; n <= cell_count; ++n)
        board[n] = 0;
    for (int c = 0; c <= column_count; ++c)
        heights[c] = 0;
    for (int n = 0; n <= cell_count; ++n)
        marked[n] = 0;
    check_count = 0;  // a landing cut short by a stop request leaves its list behind
}

void draw_piece_on_field(int n, int x, int y) {
    draw_rle_sprite(field_layer, data_rle(n), x, y);
}

// The frame around a side panel whose inside has its top edge at `top`: half a tile thick, an
// edge across above and below, one down each side, a corner at each end.
void draw_panel_frame(int top) {
    const int left = side_x - tile_size / 2;
    const int right = side_x + panel_width;
    const int above = top - tile_size / 2;
    const int below = top + panel_height;
    for (int x = side_x; x < right; x += tile_size) {
        draw_piece_on_field(obj_edge_across, x, above);
        draw_piece_on_field(obj_edge_across, x, below);
    }
    draw_piece_on_field(obj_edge_down, left, top);
    draw_piece_on_field(obj_corner_bottom_left, left, below);
    draw_piece_on_field(obj_corner_top_left, left, above);
    draw_piece_on_field(obj_edge_down, right, top);
    draw_piece_on_field(obj_corner_bottom_right, right, below);
    draw_piece_on_field(obj_corner_top_right, right, above);
}

void compose_playfield() {
    clear_to_color(field_layer, makecol(100, 100, 100));
    BITMAP* tile = data_bitmap(obj_background_tile);
    for (int x = 0; x < gfx_width; x += tile->w)
        for (int y = 0; y < gfx_height; y += tile->h)
            draw_sprite(field_layer, tile, x, y);
    draw_piece_on_field(obj_board_well, 0, 0);
    draw_panel_frame(score_panel_y);
    draw_panel_frame(clock_panel_y);
}

void draw_preview() {
    for (int i = 1; i <= next_length; ++i)
        draw_rle_sprite(field_layer, block_sprite(next_piece[i]), preview_x(), i * tile_size);
}

void set_up_game() {
    std::srand(ticks);
    score = 0;
    ticks = 0;
    goal_row = starting_goal_row;
    clock_period = 220;
    mask_color = makecol(255, 0, 255);
    make_burst_sprite();
    clean_layer = create_required_bitmap(field_layer->w, field_layer->h, "clean layer");
    flush_keyboard();
    forget_escape();
    set_text_mode(-1);
    fall_speed = 340;
    clear_board();
    generate_piece(piece, piece_length);
    generate_piece(next_piece, next_length);
    compose_playfield();
    draw_sprite(back_buffer, field_layer, 0, 0);
    mark_all_changed();
    draw_sprite(clean_layer, field_layer, 0, 0);
    max_height = 0;
    init_overlays();
    draw_preview();
    restore_rect(0, 0, gfx_width, gfx_height);
    os_poll_keyboard();
}

// Puts the piece on the stack of landing_column and lists its cells; false when the column
// cannot take it, and then nothing is written.
bool place_piece() {
    const int c = landing_column;
    const int h = piece_length + heights[c];
    if (h > column_cells)
        return false;
    heights[c] = h;
    for (int i = 1; i <= piece_length; ++i) {
        const int cell = column_cells * c - h + i;
        board[cell] = piece[i];
        check_cells[i] = cell;
        draw_rle_sprite(field_layer, block_sprite(piece[i]), column_x(c), level_y(h - i + 1));
    }
    check_count = piece_length;
    restore_rect(column_x(c), level_y(h), tile_size, piece_length * tile_size);
    present_frame();
    return true;
}

int tallest_column() {
    int tallest = 0;
    for (int c = 1; c <= column_count; ++c)
        if (heights[c] > tallest)
            tallest = heights[c];
    return tallest;
}

// The preview becomes the piece, and a new preview is drawn.
void promote_preview() {
    blit(clean_layer, field_layer, preview_x(), tile_size, preview_x(), tile_size, tile_size,
         next_length * tile_size);
    restore_rect(preview_x(), tile_size, tile_size, next_length * tile_size);
    for (int i = 1; i <= next_length; ++i)
        piece[i] = next_piece[i];
    piece_length = next_length;
    generate_piece(next_piece, next_length);
    draw_preview();
    restore_rect(preview_x(), tile_size, tile_size, next_length * tile_size);
}

// The presses the game leaves: where the system follows the order of the key events, those
// after the Escape that ended it are the title screen's, and those up to that Escape the game's
// (read_escape_presses reads no further); every press waiting after an overflow was made during
// play. Elsewhere the buffer is emptied.
void end_game(bool quit) {
    if (quit && os_follow_key_order())
        read_escape_presses();
    else
        flush_keyboard();
    clear_bitmap(screen);
    mark_all_changed();
    destroy_bitmap(clean_layer);
    destroy_bitmap(burst_sprite);
    clean_layer = nullptr;
    burst_sprite = nullptr;
    free_overlays();
}

}  // namespace

void play_game() {
    set_up_game();
    bool quit = true;
    for (;;) {
        drop_piece();
        if (landing_column == 0)
            break;  // the player quit
        if (!place_piece()) {
            quit = false;
            break;  // the column overflows: game over
        }
        os_board_settled();
        chain = 1;
        while (check_count != 0 && !stop_requested()) {
            find_groups();
            resolve_clears();
            os_board_settled();
            chain += 1;
            max_height = tallest_column();
        }
        if (escape_pressed() || stop_requested())
            break;  // Escape came while the landing resolved, or the program is to stop
        promote_preview();
    }
    end_game(quit);
}

#include "game/piece.h"

#include <allegro.h>

#include "core/layers.h"
#include "core/pacing.h"
#include "core/stop.h"
#include "core/system.h"
#include "game/overlays.h"
#include "panels/counter_lines.h"
#include "state/state.h"
#include "sys/os.h"

namespace {

constexpr int slide_speed = subpixels * tile_size / 8;  // tile_size / 8 pixels per step: 4
constexpr int drop_boost = subpixels * tile_size / 8;   // extra fall per step while Down is held
constexpr int cycle_wait = 6;                           // steps between two colour cycles
constexpr int last_column_x = board_left + (column_count - 1) * tile_size;

bool escape_seen = false;  // an Escape press was read in this game

// Every colour one place up; the top colour goes to the bottom.
void cycle_colours() {
    const int top = piece[1];
    for (int i = 1; i < piece_length; ++i)
        piece[i] = piece[i + 1];
    piece[piece_length] = top;
}

}  // namespace

void read_escape_presses() {
    while (os_keypressed())
        if ((os_readkey() & 0xff) == escape_ascii)
            escape_seen = true;
}

bool escape_pressed() {
    return escape_seen;
}

void forget_escape() {
    escape_seen = false;
}

void drop_piece() {
    int x_fixed = subpixels * 7 * tile_size;  // over the middle column
    int y_fixed = -subpixels * tile_size * piece_length;
    int piece_x = x_fixed / subpixels;
    int piece_y = y_fixed / subpixels;  // truncates toward zero while above the window
    int x_velocity = 0;
    int current_column = (piece_x - board_left) / tile_size + 1;
    int cycle_delay = 0;
    const int piece_h = tile_size * piece_length;

    Pacing pace;
    start_pacing(pace);
    while (!key[KEY_ESC] && !escape_seen && !stop_requested()) {
        os_poll_keyboard();

        if (cycle_delay > 0)
            cycle_delay -= 1;
        if (key[KEY_UP] && cycle_delay == 0) {
            cycle_colours();
            cycle_delay = cycle_wait;
        }

        // A move starts only when the piece is wholly above the neighbour's stack.
        if (key[KEY_LEFT] && piece_y + piece_h < stack_top(current_column - 1))
            x_velocity = -slide_speed;
        if (key[KEY_RIGHT] && piece_y + piece_h < stack_top(current_column + 1))
            x_velocity = slide_speed;

        x_fixed += x_velocity;
        piece_x = x_fixed / subpixels;
        if (piece_x < board_left) {
            piece_x = board_left;
            x_fixed = subpixels * piece_x;
            x_velocity = 0;
        } else if (piece_x > last_column_x) {
            piece_x = last_column_x;
            x_fixed = subpixels * piece_x;
            x_velocity = 0;
        }
        if (piece_x % tile_size == 0)
            x_velocity = 0;  // arrived on a column
        current_column = (piece_x - board_left) / tile_size + 1;

        y_fixed += fall_speed;
        if (key[KEY_DOWN])
            y_fixed += drop_boost;
        piece_y = y_fixed / subpixels;

        if (piece_y + piece_h >= stack_top(current_column)) {
            if (x_velocity == 0) {
                landing_column = key[KEY_ESC] ? 0 : current_column;
                return;
            }
            // Between two columns: ride on this one's stack.
            piece_y = stack_top(current_column) - piece_h;
            y_fixed = subpixels * piece_y;
        }
        if (x_velocity != 0 && piece_y + piece_h >= stack_top(current_column + 1)) {
            piece_y = stack_top(current_column + 1) - piece_h;
            y_fixed = subpixels * piece_y;
        }

        game_step(pace, [&] {
            draw_counter_lines();
            for (int l = 1; l <= piece_length; ++l)
                draw_block(piece_x, piece_y + (l - 1) * tile_size, block_sprite(piece[l]));
            draw_overlays();
            present_frame();
            restore_rect(piece_x, piece_y, tile_size, piece_h);
            erase_counter_lines();
        });
    }
    landing_column = 0;
}

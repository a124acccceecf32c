#include "game/piece.h"

#include <allegro.h>

#include "frame/layers.h"
#include "frame/pacing.h"
#include "game/overlays.h"
#include "lifecycle/startup.h"
#include "lifecycle/stop.h"
#include "panels/counter_lines.h"
#include "state/state.h"
#include "sys/os.h"

namespace {

constexpr int slide_speed = subpixels * tile_size / 8;  // an eighth of a tile per step
constexpr int drop_boost = subpixels * tile_size / 8;   // extra fall per step while Down is held
constexpr int cycle_wait = 6;                           // steps between two colour cycles
constexpr int last_column_x = board_left + (column_count - 1) * tile_size;
constexpr int middle_column = (column_count + 1) / 2;

bool escape_seen = false;  // an Escape press was read in this game

// Every colour one place up; the top colour goes to the bottom.
void cycle_colours() {
    const int top = piece[1];
    for (int i = 1; i < piece_length; ++i)
        piece[i] = piece[i + 1];
    piece[piece_length] = top;
}

// Where the falling piece is and how it moves. Its place is kept in 1/subpixels pixel; the
// pixel is that value / subpixels, truncated toward zero (also while it is above the window).
struct FallingPiece {
    int x_fixed;
    int y_fixed;
    int x;            // left edge, pixels
    int y;            // top edge, pixels
    int x_velocity;   // 1/subpixels pixel per step; 0 when the piece stands over a column
    int column;       // the column under its left edge
    int height;       // pixels
    int cycle_delay;  // steps until Up may cycle the colours again
};

// Wholly above the window, over the middle column.
FallingPiece piece_above_board() {
    FallingPiece falling{};
    falling.x_fixed = subpixels * column_x(middle_column);
    falling.y_fixed = -subpixels * tile_size * piece_length;
    falling.x = falling.x_fixed / subpixels;
    falling.y = falling.y_fixed / subpixels;
    falling.column = (falling.x - board_left) / tile_size + 1;
    falling.height = tile_size * piece_length;
    return falling;
}

// The keys: Up cycles the colours, a step at most every cycle_wait; Left and Right start a slide
// when the piece is wholly above the neighbour's stack.
void steer(FallingPiece& falling) {
    if (falling.cycle_delay > 0)
        falling.cycle_delay -= 1;
    if (key[KEY_UP] && falling.cycle_delay == 0) {
        cycle_colours();
        falling.cycle_delay = cycle_wait;
    }
    const int bottom = falling.y + falling.height;
    if (key[KEY_LEFT] && bottom < stack_top(falling.column - 1))
        falling.x_velocity = -slide_speed;
    if (key[KEY_RIGHT] && bottom < stack_top(falling.column + 1))
        falling.x_velocity = slide_speed;
}

// Sideways to the walls at most, a slide ending on the column it reaches.
void slide(FallingPiece& falling) {
    falling.x_fixed += falling.x_velocity;
    falling.x = falling.x_fixed / subpixels;
    if (falling.x < board_left || falling.x > last_column_x) {
        falling.x = falling.x < board_left ? board_left : last_column_x;
        falling.x_fixed = subpixels * falling.x;
        falling.x_velocity = 0;
    }
    if (falling.x % tile_size == 0)
        falling.x_velocity = 0;  // arrived on a column
    falling.column = (falling.x - board_left) / tile_size + 1;
}

// One step of motion: the slide, then the fall, faster while Down is held.
void move(FallingPiece& falling) {
    slide(falling);
    falling.y_fixed += fall_speed;
    if (key[KEY_DOWN])
        falling.y_fixed += drop_boost;
    falling.y = falling.y_fixed / subpixels;
}

// Stands the piece on top of column c's stack.
void stand_on(FallingPiece& falling, int c) {
    falling.y = stack_top(c) - falling.height;
    falling.y_fixed = subpixels * falling.y;
}

// Whether the piece has come to rest on its column's stack. Between two columns it rides on the
// higher of the two stacks instead.
bool comes_to_rest(FallingPiece& falling) {
    if (falling.y + falling.height >= stack_top(falling.column)) {
        if (falling.x_velocity == 0)
            return true;
        stand_on(falling, falling.column);
    }
    if (falling.x_velocity != 0 && falling.y + falling.height >= stack_top(falling.column + 1))
        stand_on(falling, falling.column + 1);
    return false;
}

// The frame of a falling step: the counter lines, the piece, the overlays; then the present and
// the restores.
void draw_falling_piece(const FallingPiece& falling) {
    draw_counter_lines();
    for (int l = 1; l <= piece_length; ++l)
        draw_block(falling.x, falling.y + (l - 1) * tile_size, block_sprite(piece[l]));
    draw_overlays();
    present_frame();
    restore_rect(falling.x, falling.y, tile_size, falling.height);
    erase_counter_lines();
}

}  // namespace

void read_escape_presses() {
    while (!escape_seen && os_keypressed())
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
    FallingPiece falling = piece_above_board();
    Pacing pace;
    start_pacing(pace);
    while (!key[KEY_ESC] && !escape_seen && !stop_requested()) {
        os_poll_keyboard();
        steer(falling);
        move(falling);
        if (comes_to_rest(falling)) {
            landing_column = key[KEY_ESC] ? 0 : falling.column;
            return;
        }
        game_step(pace, [&falling] { draw_falling_piece(falling); });
    }
    landing_column = 0;
}

/*
 * Fills the board cells, column heights and both picture layers together so they agree, then sets
 * the first piece.
 */
#include "full_board.h"

#include <allegro.h>

#include "frame/layers.h"
#include "state/state.h"

void set_up_full_board() {
    constexpr int open_column = 7;
    constexpr int piece_blocks = 3;
    for (int c = 1; c <= column_count; ++c) {
        const int levels = c == open_column ? column_cells - piece_blocks : column_cells;
        // heights[c] must equal the number of filled cells, so it shares the inner loop's bound.
        heights[c] = levels;
        for (int level = 1; level <= levels; ++level) {
            const int n = cell_at(c, level);
            board[n] = 1;
            draw_rle_sprite(field_layer, block_sprite(1), cell_x(n), cell_y(n));
            draw_rle_sprite(back_buffer, block_sprite(1), cell_x(n), cell_y(n));
        }
    }
    mark_all_changed();
    piece_length = piece_blocks;
    for (int i = 1; i <= piece_blocks; ++i)
        piece[i] = 1;
}

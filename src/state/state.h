// The board, the falling piece and the preview, the colour tables, and the weighted draw.
#pragma once

#include <allegro.h>

#include "data/objects.h"
#include "frame/window.h"

// The board's cells, numbered from 1 column by column, top row first.
constexpr int column_count = 13;
constexpr int column_cells = 14;
constexpr int cell_count = column_count * column_cells;

// Board geometry.
constexpr int tile_size = 32;        // edge of a block in pixels
constexpr int board_left = 32;       // x of the left edge of column 1
constexpr int floor_margin = 32;     // from floor_y up to the board floor
constexpr int floor_y = gfx_height;  // y reference at the bottom of the window
constexpr int board_columns = 13;    // places the side column; sizes nothing

// The side column right of the board: the preview at its top, then the insides of the score and
// the clock panels, each framed on the playfield.
constexpr int side_x = (board_columns + 2) * tile_size + board_left;  // its left edge
constexpr int panel_width = 3 * tile_size;                            // a panel's inside
constexpr int panel_height = tile_size;
constexpr int score_panel_x = side_x;
constexpr int score_panel_y = 9 * tile_size;
constexpr int clock_panel_x = side_x;
constexpr int clock_panel_y = 13 * tile_size;

// What moves by fractions of a pixel (the falling piece, the particles) is placed and moved in
// 1/subpixels pixel; the pixel is the value / subpixels, truncated toward zero.
constexpr int subpixels = 200;

// Colour tables, indexed by colour 1..4 (element 0 unused).
constexpr int color_count = 4;
constexpr int color_weights[5] = {0, 1, 1, 2, 4};  // draw weight
constexpr int group_min[5] = {0, 2, 3, 4, 6};      // least group that clears
constexpr int color_points[5] = {0, 1, 8, 1, 2};   // points per cleared block
// The sprite number of each colour's block image: its datafile object is obj_block_base + this,
// where the art tool draws it (the check below holds the two together).
constexpr int color_sprite[5] = {0, 13, 24, 27, 32};
static_assert(obj_block_base + color_sprite[1] == obj_block_1 &&
                  obj_block_base + color_sprite[2] == obj_block_2 &&
                  obj_block_base + color_sprite[3] == obj_block_3 &&
                  obj_block_base + color_sprite[4] == obj_block_4,
              "the block images stand where the art tool drew them");
// The sum of the draw weights.
constexpr int weight_total =
    color_weights[1] + color_weights[2] + color_weights[3] + color_weights[4];

// The height of the goal bars as every game starts, in rows (goal_row).
constexpr int starting_goal_row = 2;

// Game state.
extern int board[cell_count + 1];        // colour of each cell, 0 = empty
extern int marked[cell_count + 1];       // 1 where the cell is to be cleared
extern int heights[column_count + 2];    // blocks per column from 1; 0 and the last are walls
extern int check_cells[cell_count + 1];  // cells whose groups are to be examined, from 1
extern int check_count;                  // entries in check_cells
extern int piece[8];                     // colours of the falling column, 1 = top
extern int piece_length;                 // blocks in the falling column
extern int next_piece[8];                // colours of the preview column, 1 = top
extern int next_length;                  // blocks in the preview column
extern int landing_column;               // where the piece came to rest, 0 when the player quit
extern int max_height;                   // height of the tallest column
extern int chain;                        // chain step of the current landing, from 1
extern int score;                        // points of the current game
extern int fall_speed;                   // fall of the piece per step, in 1/subpixels pixel
extern int goal_row;                     // height of the goal bars, in rows
extern int clock_period;                 // seconds the clock takes from start to end
extern int mask_color;                   // transparent colour of masked drawing
extern BITMAP* burst_sprite;             // the tile of the clear animation

// Cell numbering and pixel mapping.
inline int cell_column(int n) {
    return (n - 1) / column_cells + 1;
}
inline int cell_row(int n) {
    return (n - 1) - column_cells * (cell_column(n) - 1);
}
inline int cell_level(int n) {
    return column_cells - cell_row(n);
}
inline int cell_at(int c, int level) {
    return column_cells * c - level + 1;
}
inline int column_x(int c) {
    return board_left + (c - 1) * tile_size;
}
inline int level_y(int k) {
    return floor_y - floor_margin - k * tile_size;
}
inline int cell_x(int n) {
    return column_x(cell_column(n));
}
inline int cell_y(int n) {
    return level_y(cell_level(n));
}
inline int stack_top(int c) {
    return level_y(heights[c]);
}
inline int preview_x() {
    return side_x;
}

// The block image of a colour.
RLE_SPRITE* block_sprite(int colour);

// The smallest i for which weights[1] + ... + weights[i] exceeds rand() % total.
int pick_weighted(const int* weights, int total);
// A new column: length = rand() % 5 + 3, then its colours from the top down.
void generate_piece(int* colours, int& length);

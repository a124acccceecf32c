// The board, the falling piece and the preview, the colour tables, and the weighted draw.
#pragma once

#include <allegro.h>

#include "data/objects.h"

// The board is 13 columns of 14 cells, numbered 1..182 column by column, top row first.
constexpr int column_count = 13;
constexpr int column_cells = 14;
constexpr int cell_count = column_count * column_cells;

// Board geometry.
constexpr int tile_size = 32;                // edge of a block in pixels
constexpr int board_left = 32;               // x of the left edge of column 1
constexpr int floor_margin = 32;             // from floor_y up to the board floor
constexpr int floor_y = 480;                 // y reference at the bottom of the window
constexpr int board_columns = column_count;  // places the preview column

// What moves by fractions of a pixel (the falling piece, the particles) is placed and moved in
// 1/subpixels pixel; the pixel is the value / subpixels, truncated toward zero.
constexpr int subpixels = 200;

// Colour tables, indexed by colour 1..4 (element 0 unused).
constexpr int color_count = 4;
constexpr int color_weights[5] = {0, 1, 1, 2, 4};  // draw weight
constexpr int group_min[5] = {0, 2, 3, 4, 6};      // least group that clears
constexpr int color_points[5] = {0, 1, 8, 1, 2};   // points per cleared block
// The number of each colour's block image, 13, 24, 27, 32: its datafile object is
// obj_block_base + this.
constexpr int color_sprite[5] = {0, obj_block_1 - obj_block_base, obj_block_2 - obj_block_base,
                                 obj_block_3 - obj_block_base, obj_block_4 - obj_block_base};
// The sum of the draw weights, 8.
constexpr int weight_total =
    color_weights[1] + color_weights[2] + color_weights[3] + color_weights[4];

// Game state.
extern int board[cell_count + 1];        // colour of each cell, 0 = empty
extern int marked[cell_count + 1];       // 1 where the cell is to be cleared
extern int heights[column_count + 2];    // blocks per column 1..13; 0 and 14 are the walls
extern int check_cells[cell_count + 1];  // cells whose groups are to be examined, from 1
extern int check_count;                  // entries in check_cells
extern int piece[8];                     // colours of the falling column, 1 = top
extern int piece_length;                 // 3..7
extern int next_piece[8];                // colours of the preview column, 1 = top
extern int next_length;                  // 3..7
extern int landing_column;               // where the piece came to rest, 0 when the player quit
extern int max_height;                   // height of the tallest column
extern int chain;                        // chain step of the current landing, from 1
extern int score;                        // points of the current game
extern int fall_speed;                   // fall of the piece per step in 1/subpixels pixel, 340
extern int goal_row;                     // height of the goal bars in rows, 2
extern int clock_period;                 // seconds the clock takes, 220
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
    return (board_columns + 2) * tile_size + board_left;
}

// The block image of a colour.
RLE_SPRITE* block_sprite(int colour);

// The smallest i for which weights[1] + ... + weights[i] exceeds rand() % total.
int pick_weighted(const int* weights, int total);
// A new column: length = rand() % 5 + 3, then its colours from the top down.
void generate_piece(int* colours, int& length);

/*
 * Defines the globals that hold the game's state, and fills new pieces by drawing each colour
 * through pick_weighted.
 */
#include "state/state.h"

#include <cstdlib>

#include "data/game_data.h"

int board[cell_count + 1] = {0};
int marked[cell_count + 1] = {0};
int heights[column_count + 2] = {0};
int check_cells[cell_count + 1] = {0};
int check_count = 0;
// Lengths reach 7 and colours start at index 1, hence eight elements.
int piece[8] = {0};
int piece_length = 0;
int next_piece[8] = {0};
int next_length = 0;
int landing_column = 0;
int max_height = 0;
int chain = 0;
int score = 0;
int fall_speed = 0;
int goal_row = 0;
int clock_period = 0;
int mask_color = 0;
BITMAP* burst_sprite = nullptr;

RLE_SPRITE* block_sprite(int colour) {
    return data_rle(obj_block_base + color_sprite[colour]);
}

int pick_weighted(const int* weights, int total) {
    int r = std::rand() % total;
    int i = 1;
    r -= weights[1];
    // With weights 1, 1, 2, 4 and r = 3, r goes 2, 1, -1: index 3. A total above the weights' sum
    // could run past the table.
    while (r >= 0) {
        i += 1;
        r -= weights[i];
    }
    return i;
}

void generate_piece(int* colours, int& length) {
    length = std::rand() % 5 + 3;
    for (int i = 1; i <= length; ++i)
        colours[i] = pick_weighted(color_weights, weight_total);
}

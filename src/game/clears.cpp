#include "game/clears.h"

#include <algorithm>

#include "effects/particles.h"
#include "effects/popups.h"
#include "frame/layers.h"
#include "frame/pacing.h"
#include "game/overlays.h"
#include "game/piece.h"
#include "lifecycle/stop.h"
#include "panels/counter_lines.h"
#include "state/state.h"
#include "sys/os.h"

namespace {

constexpr int burst_steps = 14;
constexpr int particles_per_block = 8;
constexpr int fall_step = tile_size / 8;  // pixels per step of a falling block

// The burst square of a pass: it grows around the cell's centre and fills the cell at pass 10.
int burst_size(int pass) {
    return pass * tile_size / 10;
}
int burst_inset(int pass) {
    return tile_size * (10 - pass) / 20;
}

// The bare playfield back in a cell of field_layer and of back_buffer.
void empty_cell(int n) {
    const int x = cell_x(n);
    const int y = cell_y(n);
    blit(clean_layer, field_layer, x, y, x, y, tile_size, tile_size);
    restore_rect(x, y, tile_size, tile_size);
}

// One frame of a burst animation: the overlays, a burst over every marked cell, the counters.
// The burst is stretched once into `sized` (when there is one) and copied masked onto each cell
// that holds it whole: the same pixels as a masked stretch onto the cell, at a fraction of the
// cost. A burst that reaches past the frame's edge is stretched there, clipped as before.
void draw_burst_frame(int pass, BITMAP* sized) {
    const int size = burst_size(pass);
    const int inset = burst_inset(pass);
    draw_overlays();
    bool stretched = false;  // only a frame with a burst that fits needs the stretch
    for (int n = 1; n <= cell_count; ++n) {
        if (!marked[n])
            continue;
        const int x = cell_x(n) + inset;
        const int y = cell_y(n) + inset;
        if (sized && x >= 0 && y >= 0 && x + size <= back_buffer->w && y + size <= back_buffer->h) {
            if (!stretched)
                stretch_blit(burst_sprite, sized, 0, 0, tile_size, tile_size, 0, 0, size, size);
            stretched = true;
            masked_blit(sized, back_buffer, 0, 0, x, y, size, size);
        } else {
            masked_stretch_blit(burst_sprite, back_buffer, 0, 0, tile_size, tile_size, x, y, size,
                                size);
        }
        mark_changed(x, y, size, size);
    }
    draw_counter_lines();
    present_frame();
    for (int n = 1; n <= cell_count; ++n)
        if (marked[n])
            restore_rect(cell_x(n) + inset, cell_y(n) + inset, size, size);
    erase_counter_lines();
}

void burst_step(Pacing& pace, int pass, BITMAP* sized) {
    game_step(pace, [pass, sized] { draw_burst_frame(pass, sized); });
}

// Removes the marked blocks column by column from the bottom up, scoring each and throwing its
// particles and popup; notes how far every block above a removed one will fall.
void remove_marked(int* fall_distance) {
    for (int c = 1; c <= column_count; ++c) {
        if (board[column_cells * c] == 0)
            continue;
        int gap = 0;
        for (int depth = 0; depth < column_cells; ++depth) {
            const int n = column_cells * c - depth;
            if (board[n] == 0)
                break;
            if (!marked[n]) {
                if (gap > 0)
                    fall_distance[n] = gap * tile_size;
                continue;
            }
            gap += 1;
            empty_cell(n);
            for (int i = 0; i < particles_per_block; ++i)
                spawn_particle(cell_x(n), cell_y(n));
            const int points = color_points[board[n]] * chain;
            add_popup(cell_x(n), cell_y(n), points);
            score += points;
            board[n] = 0;
            heights[c] -= 1;
        }
    }
}

// The fall: every lifted block moves down fall_step pixels a step until a drawn frame shows
// each at its destination, or the program is to stop.
void let_blocks_fall(Pacing& pace, const int* fall_distance) {
    int fall_offset = 0;
    bool all_arrived = false;
    while (!all_arrived && !stop_requested()) {
        fall_offset += fall_step;
        game_step(pace, [&] {
            draw_overlays();
            all_arrived = true;
            for (int n = cell_count; n >= 1; --n) {
                if (fall_distance[n] == 0)
                    continue;
                if (fall_offset < fall_distance[n])
                    all_arrived = false;
                draw_block(cell_x(n), cell_y(n) + std::min(fall_offset, fall_distance[n]),
                           block_sprite(board[n]));
            }
            present_frame();
            for (int n = cell_count; n >= 1; --n)
                if (fall_distance[n] != 0)
                    restore_rect(cell_x(n), cell_y(n) + std::min(fall_offset, fall_distance[n]),
                                 tile_size, tile_size);
        });
    }
}

// Puts every fallen block into its new cell and lists that cell for the next search.
void settle_blocks(int* fall_distance) {
    for (int n = cell_count; n >= 1; --n) {
        if (fall_distance[n] == 0)
            continue;
        const int to = n + fall_distance[n] / tile_size;
        draw_rle_sprite(field_layer, block_sprite(board[n]), cell_x(to), cell_y(to));
        restore_rect(cell_x(to), cell_y(to), tile_size, tile_size);
        fall_distance[n] = 0;
        board[to] = board[n];
        board[n] = 0;
        check_count += 1;
        check_cells[check_count] = to;
    }
}

}  // namespace

// When the program is to stop, the animations end early; removing, settling and listing still
// run, so the board is whole when the game ends.
void resolve_clears() {
    int fall_distance[cell_count + 1] = {0};  // pixels each block will fall, 0 if it stays
    // Room for the largest burst; without it every burst is stretched onto its cell.
    BITMAP* sized = os_create_bitmap(burst_size(burst_steps), burst_size(burst_steps));
    Pacing pace;
    start_pacing(pace);

    for (int pass = 1; pass <= burst_steps && !stop_requested(); ++pass)
        burst_step(pace, pass, sized);

    remove_marked(fall_distance);
    present_frame();

    for (int pass = burst_steps; pass >= 1 && !stop_requested(); --pass)
        burst_step(pace, pass, sized);
    if (sized)
        destroy_bitmap(sized);

    for (int n = 1; n <= cell_count; ++n)
        marked[n] = 0;

    // Lift the falling blocks out of both layers; board keeps them at their old cells.
    for (int n = cell_count; n >= 1; --n)
        if (fall_distance[n] != 0)
            empty_cell(n);

    let_blocks_fall(pace, fall_distance);

    settle_blocks(fall_distance);
    present_frame();
}

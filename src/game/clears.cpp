#include "game/clears.h"

#include <algorithm>

#include "core/layers.h"
#include "core/pacing.h"
#include "core/stop.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "game/overlays.h"
#include "game/piece.h"
#include "panels/counter_lines.h"
#include "state/state.h"
#include "sys/os.h"

namespace {

constexpr int burst_steps = 14;
constexpr int particles_per_block = 8;
constexpr int fall_step = tile_size / 8;  // pixels per step of a falling block

// The burst square of pass p: it grows around the cell's centre and fills the cell at p = 10.
int burst_size(int p) {
    return p * tile_size / 10;
}
int burst_inset(int p) {
    return tile_size * (10 - p) / 20;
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
void draw_burst_frame(int p, BITMAP* sized) {
    const int s = burst_size(p);
    const int o = burst_inset(p);
    draw_overlays();
    bool stretched = false;  // only a frame with a burst that fits needs the stretch
    for (int n = 1; n <= cell_count; ++n) {
        if (!marked[n])
            continue;
        const int x = cell_x(n) + o;
        const int y = cell_y(n) + o;
        if (sized && x >= 0 && y >= 0 && x + s <= back_buffer->w && y + s <= back_buffer->h) {
            if (!stretched)
                stretch_blit(burst_sprite, sized, 0, 0, tile_size, tile_size, 0, 0, s, s);
            stretched = true;
            masked_blit(sized, back_buffer, 0, 0, x, y, s, s);
        } else {
            masked_stretch_blit(burst_sprite, back_buffer, 0, 0, tile_size, tile_size, x, y, s, s);
        }
        mark_changed(x, y, s, s);
    }
    draw_counter_lines();
    present_frame();
    for (int n = 1; n <= cell_count; ++n)
        if (marked[n])
            restore_rect(cell_x(n) + o, cell_y(n) + o, s, s);
    erase_counter_lines();
}

void burst_step(Pacing& pace, int p, BITMAP* sized) {
    game_step(pace, [p, sized] { draw_burst_frame(p, sized); });
}

// Removes the marked blocks column by column from the bottom up, scoring each and throwing its
// particles and popup; notes how far every block above a removed one will fall.
void remove_marked(int* fall_distance) {
    for (int c = 1; c <= column_count; ++c) {
        if (board[column_cells * c] == 0)
            continue;
        int gap = 0;
        for (int d = 0; d < column_cells; ++d) {
            const int n = column_cells * c - d;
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
        const int m = n + fall_distance[n] / tile_size;
        draw_rle_sprite(field_layer, block_sprite(board[n]), cell_x(m), cell_y(m));
        restore_rect(cell_x(m), cell_y(m), tile_size, tile_size);
        fall_distance[n] = 0;
        board[m] = board[n];
        board[n] = 0;
        check_count += 1;
        check_cells[check_count] = m;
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

    for (int p = 1; p <= burst_steps && !stop_requested(); ++p)
        burst_step(pace, p, sized);

    remove_marked(fall_distance);
    present_frame();

    for (int p = burst_steps; p >= 1 && !stop_requested(); --p)
        burst_step(pace, p, sized);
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

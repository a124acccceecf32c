#include "panels/clock.h"

#include "data/game_data.h"
#include "frame/layers.h"
#include "frame/timers.h"
#include "lifecycle/fatal_error.h"
#include "state/state.h"

BITMAP* clock_panel = nullptr;
int next_clock_tick = 0;

namespace {

constexpr int clock_steps = 30;
// The pictures between the start picture (stage 0) and the end picture.
constexpr int last_stage = obj_clock_end - obj_clock_start - 1;
// The strips of the stages are measured in eighths of a tile.
constexpr int eighths_across = 8 * panel_width / tile_size;

// The first tick of clock step `step`. Wide arithmetic, so a game left running for weeks does
// not overflow.
int step_start(long long step) {
    return static_cast<int>(step * clock_period * ticks_per_second / clock_steps);
}

// The clock step the game is in at tick `now`.
int step_at(long long now) {
    return static_cast<int>(now * clock_steps /
                            (static_cast<long long>(clock_period) * ticks_per_second));
}

}  // namespace

void init_clock() {
    clock_panel = create_required_bitmap(panel_width, panel_height, "clock panel");
    clear_to_color(clock_panel, mask_color);
    draw_sprite(clock_panel, data_bitmap(obj_clock_start), 0, 0);
    next_clock_tick = step_start(1);
    draw_sprite(back_buffer, clock_panel, clock_panel_x, clock_panel_y);
    mark_changed(clock_panel_x, clock_panel_y, clock_panel->w, clock_panel->h);
    draw_sprite(field_layer, clock_panel, clock_panel_x, clock_panel_y);
}

void update_clock() {
    const int step = step_at(ticks);
    blit(data_bitmap(obj_clock_end), clock_panel, 0, 0, 0, 0, panel_width, panel_height);
    // The stages from the last to the start picture, each a strip narrower than the one before:
    // the front moves left one strip per step.
    for (int stage = last_stage; stage >= 0; --stage) {
        const int width = ((eighths_across + stage - step) * tile_size) / 8;
        if (width > 0)
            blit(data_bitmap(obj_clock_start + stage), clock_panel, 0, 0, 0, 0, width,
                 panel_height);
    }
    blit_to_layers(clock_panel, clock_panel_x, clock_panel_y);
    next_clock_tick = step_start(step + 1);
}

void update_clock_when_due() {
    if (ticks > next_clock_tick)
        update_clock();
}

void free_clock() {
    destroy_bitmap(clock_panel);
    clock_panel = nullptr;
}

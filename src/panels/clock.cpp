#include "panels/clock.h"

#include "data/game_data.h"
#include "frame/layers.h"
#include "frame/timers.h"
#include "lifecycle/fatal_error.h"
#include "state/state.h"

BITMAP* clock_panel = nullptr;
int next_clock_tick = 0;

namespace {

constexpr int t = tile_size;
constexpr int panel_x = 15 * t + board_left;
constexpr int panel_y = 13 * t;
constexpr int clock_steps = 30;

// The first tick of clock step e. Wide arithmetic, so a game left running for weeks does not
// overflow.
int step_start(long long e) {
    return static_cast<int>(e * clock_period * 50 / clock_steps);
}

}  // namespace

void init_clock() {
    clock_panel = create_required_bitmap(3 * t, t, "clock panel");
    clear_to_color(clock_panel, mask_color);
    draw_sprite(clock_panel, data_bitmap(obj_clock_start), 0, 0);
    next_clock_tick = step_start(1);
    draw_sprite(back_buffer, clock_panel, panel_x, panel_y);
    mark_changed(panel_x, panel_y, clock_panel->w, clock_panel->h);
    draw_sprite(field_layer, clock_panel, panel_x, panel_y);
}

void update_clock() {
    long long now = ticks;
    int e = static_cast<int>(now * clock_steps / (static_cast<long long>(clock_period) * 50));
    blit(data_bitmap(obj_clock_end), clock_panel, 0, 0, 0, 0, 3 * t, t);
    // The stages from the last to the start picture, each a strip narrower than the one before:
    // the front moves left one strip per step.
    for (int n = 6; n >= 0; --n) {
        int w = ((24 + n - e) * t) / 8;
        if (w > 0)
            blit(data_bitmap(obj_clock_start + n), clock_panel, 0, 0, 0, 0, w, t);
    }
    blit_to_layers(clock_panel, panel_x, panel_y);
    next_clock_tick = step_start(e + 1);
}

void update_clock_when_due() {
    if (ticks > next_clock_tick)
        update_clock();
}

void free_clock() {
    destroy_bitmap(clock_panel);
    clock_panel = nullptr;
}

// What a step of the game costs with the screen as a memory bitmap, in units of one copy of the
// whole 640x480 frame from memory to memory. Whole games run on the scripted platform of the
// tests; a step's cost is the time from the end of one tick wait to the start of the next, so
// it holds everything the step does: its logic, the overlays and the frame, and the work done
// between two steps (a landing, the removal of a clear).
//
// Usage: bench_steps [--quick]. Prints "name: value" lines.
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "data/game_data.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "frame/layers.h"
#include "frame/text.h"
#include "frame/timers.h"
#include "full_board.h"
#include "game/overlays.h"
#include "game/piece.h"
#include "game/play.h"
#include "lifecycle/startup.h"
#include "state/state.h"
#include "support/test_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void set_up_world() {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::exit(1);
    set_color_depth(16);
    screen = create_bitmap(gfx_width, gfx_height);
    back_buffer = create_bitmap(gfx_width, gfx_height);
    field_layer = create_bitmap(gfx_width, gfx_height);
    game_data = load_datafile(CHROMAFALL_DATAFILE);
    if (!game_data) {
        std::fprintf(stderr, "bench_steps: cannot load %s\n", CHROMAFALL_DATAFILE);
        std::exit(1);
    }
}

void release_keys() {
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 0;
}

// One 640x480 16-bit blit from memory to memory, in microseconds: the best of a few batches.
double blit_cost() {
    BITMAP* from = create_bitmap(gfx_width, gfx_height);
    BITMAP* to = create_bitmap(gfx_width, gfx_height);
    clear_to_color(from, makecol(90, 120, 200));
    std::vector<double> batches;
    for (int b = 0; b < 15; ++b) {
        const auto start = Clock::now();
        for (int i = 0; i < 200; ++i)
            blit(from, to, 0, 0, 0, 0, gfx_width, gfx_height);
        batches.push_back(micros_since(start) / 200);
    }
    destroy_bitmap(from);
    destroy_bitmap(to);
    return median(batches);
}

// The steps of a game, timed between tick waits; `drawn` tells which drew a frame.
struct StepTimes {
    std::vector<double> cost;
    std::vector<bool> drawn;
    std::vector<size_t> steps_at_poll;  // steps done when each poll of the falling piece came
};

// Plays one game on the scripted platform: `set_up` runs when the game is set up, `keys(poll)`
// holds the keys at every later keyboard poll of the falling piece.
StepTimes timed_game(const std::function<void()>& set_up, const std::function<void(int)>& keys) {
    test_platform::reset();
    release_keys();
    ticks = 77;
    frames_drawn = 0;
    frames_run = 0;
    StepTimes times;
    int polls = 0;
    auto step_start = Clock::now();
    test_platform::set_poll_hook([&] {
        if (++polls == 1) {
            set_up();
            step_start = Clock::now();  // the set-up is not a step
        } else {
            times.steps_at_poll.push_back(times.cost.size());
            keys(polls);
        }
    });
    int last_run = 0, last_drawn = 0;
    test_platform::set_rest_hook([&] {
        if (frames_run != last_run) {
            times.cost.push_back(micros_since(step_start));
            times.drawn.push_back(frames_drawn != last_drawn);
            last_run = frames_run;
            last_drawn = frames_drawn;
        }
        step_start = Clock::now();
    });
    play_game();
    test_platform::reset();
    release_keys();
    return times;
}

// A player who mostly holds Down and now and then slides or cycles the piece, until the game is
// over or 3000 polls have passed.
void restless_player(int poll) {
    static unsigned seed = 12345;
    seed = seed * 1103515245u + 12345u;
    const unsigned roll = (seed >> 16) % 32;
    key[KEY_DOWN] = roll < 24 ? -1 : 0;
    key[KEY_LEFT] = roll < 3 ? -1 : 0;
    key[KEY_RIGHT] = roll >= 3 && roll < 6 ? -1 : 0;
    key[KEY_UP] = roll >= 6 && roll < 9 ? -1 : 0;
    key[KEY_ESC] = poll >= 3000 ? -1 : 0;
}

// Mean cost of a drawn step of an ordinary game.
double ordinary_step() {
    const StepTimes t = timed_game([] {}, restless_player);
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < t.cost.size(); ++i)
        if (t.drawn[i]) {
            sum += t.cost[i];
            ++n;
        }
    return n ? sum / n : 0;
}

// A clear of the whole board: Down until the first piece has landed and its clear is done,
// Escape on the next piece's first step. `worst` is its dearest drawn step; `removal` the work
// that runs at once between the last growing and the first shrinking step (removing, scoring,
// throwing the effects), taken as the difference of those two steps, which draw alike.
struct FullClear {
    double worst, removal;
};
FullClear full_clear() {
    landing_column = -1;
    const StepTimes t = timed_game(set_up_full_board, [](int) {
        key[KEY_DOWN] = -1;
        key[KEY_ESC] = landing_column == 7 ? -1 : 0;
    });
    // The clear's steps follow the landing poll, the last but one: 14 growing, 14 shrinking and
    // the one step of a fall with nothing to move.
    const size_t first = t.steps_at_poll[t.steps_at_poll.size() - 2];
    const size_t removal_step = first + 14;
    FullClear c{0, 0};
    for (size_t i = first; i < t.cost.size(); ++i)
        if (t.drawn[i] && i != removal_step)
            c.worst = std::max(c.worst, t.cost[i]);
    c.removal = t.cost[removal_step] - t.cost[removal_step - 1];
    return c;
}

// One step of the falling piece over a full clear's 1,456 particles and 182 popups, thrown over
// the board as a clear of every cell throws them: the first step, while all of them fly.
double effects_step() {
    test_platform::reset();
    release_keys();
    ticks = 0;
    clean_layer = create_bitmap(gfx_width, gfx_height);
    clear_to_color(field_layer, makecol(100, 100, 100));
    blit(field_layer, back_buffer, 0, 0, 0, 0, gfx_width, gfx_height);
    blit(field_layer, clean_layer, 0, 0, 0, 0, gfx_width, gfx_height);
    mark_all_changed();
    present_frame();
    mask_color = makecol(255, 0, 255);
    goal_row = 2;
    clock_period = 220;
    max_height = 0;
    set_text_mode(-1);
    piece_length = 3;
    for (int i = 1; i <= 3; ++i)
        piece[i] = 1 + i % 4;
    fall_speed = 340;
    for (int c = 0; c <= column_count + 1; ++c)
        heights[c] = 0;
    init_overlays();
    for (int n = 1; n <= cell_count; ++n) {
        for (int i = 0; i < 8; ++i)
            spawn_particle(cell_x(n), cell_y(n));
        add_popup(cell_x(n), cell_y(n), 16);
    }
    double cost = 0;
    const auto start = Clock::now();
    test_platform::set_rest_hook([&] {
        if (cost == 0)
            cost = micros_since(start);
        key[KEY_ESC] = -1;  // one step is enough
    });
    drop_piece();
    free_overlays();
    destroy_bitmap(clean_layer);
    clean_layer = nullptr;
    test_platform::reset();
    release_keys();
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int repeats = quick ? 1 : 7;
    set_up_world();
    std::vector<double> blits, ordinary, clear_worst, clear_removal, effects;
    for (int r = 0; r < repeats; ++r) {
        blits.push_back(blit_cost());
        ordinary.push_back(ordinary_step());
        const FullClear c = full_clear();
        clear_worst.push_back(c.worst);
        clear_removal.push_back(c.removal);
        for (int i = 0; i < (quick ? 3 : 21); ++i)
            effects.push_back(effects_step());
    }
    const double unit = median(blits);
    std::printf("blit_us: %.1f\n", unit);
    std::printf("step_ratio_ordinary: %.2f\n", median(ordinary) / unit);
    std::printf("step_ratio_full_clear: %.2f\n", median(clear_worst) / unit);
    std::printf("full_clear_removal_ratio: %.2f\n", median(clear_removal) / unit);
    std::printf("step_ratio_effects: %.2f\n", median(effects) / unit);
    return 0;
}

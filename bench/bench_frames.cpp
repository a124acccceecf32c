// What a frame costs: the overlay pass with a clear's worth of effects, the full-screen copy, and
// group detection on a crowded board. Run: build/bench/bench_frames
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>

#include "app/game_data.h"
#include "app/layers.h"
#include "app/text.h"
#include "effects/overlays.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "game/groups.h"
#include "game/state.h"

namespace {

void set_up_world() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    screen = create_bitmap(640, 480);
    back_buffer = create_bitmap(640, 480);
    field_layer = create_bitmap(640, 480);
    clean_layer = create_bitmap(640, 480);
    game_data = load_datafile(CHROMAFALL_DATAFILE);
    if (!game_data)
        std::abort();
    clear_to_color(field_layer, makecol(100, 100, 100));
    blit(field_layer, back_buffer, 0, 0, 0, 0, 640, 480);
    blit(field_layer, clean_layer, 0, 0, 0, 0, 640, 480);
    mask_color = makecol(255, 0, 255);
    goal_row = 2;
    clock_period = 220;
    set_text_mode(-1);
}

// A clear of `blocks` blocks: 8 particles and one popup each, spread over the board.
void throw_effects(int blocks) {
    for (int b = 0; b < blocks; ++b) {
        int n = 1 + (b * 37) % cell_count;
        for (int i = 0; i < 8; ++i)
            spawn_particle(cell_x(n), cell_y(n));
        add_popup(cell_x(n), cell_y(n), 16);
    }
}

void BM_OverlayFrame(benchmark::State& state) {
    init_overlays();
    throw_effects(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        draw_overlays();
        present_frame();
        erase_overlays();
    }
    state.counters["particles"] = 8 * state.range(0);
    free_overlays();
}
BENCHMARK(BM_OverlayFrame)->Arg(0)->Arg(6)->Arg(30)->Arg(182);

void BM_PresentFrame(benchmark::State& state) {
    for (auto _ : state)
        present_frame();
}
BENCHMARK(BM_PresentFrame);

void BM_FindGroupsFullBoard(benchmark::State& state) {
    const int min[5] = {0, 2, 3, 4, 6};
    for (int c = 1; c <= 4; ++c)
        group_min[c] = min[c];
    for (auto _ : state) {
        // One colour everywhere: the largest group there is, seeded from every cell.
        for (int n = 1; n <= cell_count; ++n) {
            board[n] = 4;
            marked[n] = 0;
            check_cells[n] = n;
        }
        check_count = cell_count;
        find_groups();
        benchmark::DoNotOptimize(marked);
    }
}
BENCHMARK(BM_FindGroupsFullBoard);

}  // namespace

int main(int argc, char** argv) {
    set_up_world();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

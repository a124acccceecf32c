// The yardstick of the window figures: a bare Allegro program in a 640x480 16-bit window.
//   bare_window present   one whole frame copied to the screen per tick of a 50 Hz timer, on
//                         the game's paced loop; prints "playing" once the window is up.
//   bare_window title     clears a frame and copies it to the screen as fast as it can; prints
//                         "title_passes: N" every second.
// It runs until it is stopped. Its driver is the windowed one the game uses (BARE_WINDOW_DRIVER).
#include <allegro.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifndef BARE_WINDOW_DRIVER
#define BARE_WINDOW_DRIVER GFX_AUTODETECT_WINDOWED
#endif

namespace {

std::atomic<int> ticks{0};

void tick() {
    ticks += 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool title = argc > 1 && std::strcmp(argv[1], "title") == 0;
    if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
        return 1;
    install_int_ex(tick, BPS_TO_TIMER(50));
    set_color_depth(16);
    if (set_gfx_mode(BARE_WINDOW_DRIVER, 640, 480, 0, 0) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", allegro_error);
        return 1;
    }
    BITMAP* frame = create_bitmap(640, 480);
    clear_to_color(frame, makecol(100, 100, 100));
    if (title) {
        using Clock = std::chrono::steady_clock;
        int passes = 0;
        auto second = Clock::now();
        for (;;) {
            clear_to_color(frame, makecol(12, 25, 0));
            blit(frame, screen, 0, 0, 0, 0, 640, 480);
            passes += 1;
            if (Clock::now() - second >= std::chrono::seconds(1)) {
                std::printf("title_passes: %d\n", passes);
                std::fflush(stdout);
                passes = 0;
                second = Clock::now();
            }
        }
    }
    std::printf("playing\n");
    std::fflush(stdout);
    int step_tick = ticks;
    for (int n = 0;; ++n) {
        putpixel(frame, n % 640, (n / 640) % 480, makecol(n & 255, 0, 0));  // a frame that moves
        blit(frame, screen, 0, 0, 0, 0, 640, 480);
        while (ticks == step_tick)
            rest(10);
        step_tick += 1;
        if (step_tick < ticks - 2)
            step_tick = ticks;
    }
}
END_OF_MAIN()

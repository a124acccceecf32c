// The platform of the bench build of the game: the shipped program's, with three of its calls
// wrapped to report on stdout for bench.sh:
//   "title_passes: N"        passes of the title screen's test in the last second;
//   "playing"                the first game is set up (on a full board) and about to run;
//   "frames: S DRAWN RUN"    from then on, the sum over S whole seconds of the frames drawn and
//                            the steps run, as the game's own per-second counters sampled them.
#include <allegro.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "core/layers.h"
#include "core/system.h"
#include "full_board.h"

namespace {

using Clock = std::chrono::steady_clock;

int title_passes = 0;
Clock::time_point title_second = Clock::now();
bool playing = false;

std::atomic<int> seconds{0};
std::atomic<int> drawn{0};
std::atomic<int> run{0};
int seconds_reported = 0;

// On Allegro's timer thread, once a second, between two samples of the game's own counters.
void take_sample() {
    drawn += fps.load();
    run += rps.load();
    seconds += 1;
}

void report_frames() {
    const int s = seconds.load();
    if (s == seconds_reported)
        return;
    seconds_reported = s;
    std::printf("frames: %d %d %d\n", s, drawn.load(), run.load());
    std::fflush(stdout);
}

}  // namespace

// The linker (--wrap) sends the game's calls of three platform calls to the wrapped_ versions
// below, and the real_ names to the shipped ones.
void real_rest(unsigned int ms) asm("__real__Z9plat_restj");
int real_poll_keyboard() asm("__real__Z18plat_poll_keyboardv");
int real_keypressed() asm("__real__Z15plat_keypressedv");
void wrapped_rest(unsigned int ms) asm("__wrap__Z9plat_restj");
int wrapped_poll_keyboard() asm("__wrap__Z18plat_poll_keyboardv");
int wrapped_keypressed() asm("__wrap__Z15plat_keypressedv");

void wrapped_rest(unsigned int ms) {
    report_frames();
    real_rest(ms);
}

int wrapped_poll_keyboard() {
    // The first poll with a game's clean layer comes at the end of the game's set-up (the title
    // screen polls too, when a key is held as it opens).
    if (!playing && clean_layer) {
        playing = true;
        set_up_full_board();
        install_int_ex(take_sample, SECS_TO_TIMER(1));
        std::printf("playing\n");
        std::fflush(stdout);
    }
    return real_poll_keyboard();
}

int wrapped_keypressed() {
    if (!playing) {
        title_passes += 1;
        if (Clock::now() - title_second >= std::chrono::seconds(1)) {
            std::printf("title_passes: %d\n", title_passes);
            std::fflush(stdout);
            title_passes = 0;
            title_second = Clock::now();
        }
    }
    return real_keypressed();
}

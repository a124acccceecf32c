// The bench build of the game wraps four of the program's platform calls at link time
// (bench/CMakeLists.txt); each does what the shipped program does, after reporting on stdout for
// bench.sh:
//   "title_passes: N"        passes of the title screen's test in the last second;
//   "playing"                the first game is set up (on a full board) and about to run;
//   "background_manager: W"  whose background manager serves the window driver (os.h);
//   "frames: S DRAWN RUN"    from then on, the sum over S whole seconds of the frames drawn and
//                            the steps run, as the game's own per-second counters sampled them.
#include <allegro.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "frame/layers.h"
#include "frame/timers.h"
#include "full_board.h"
#include "sys/os.h"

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

// The program's own calls, reached past the wrappers.
extern "C" {
void __real_os_rest(unsigned int ms);
void __real_os_wait_while(const std::atomic<int>* value, int seen);
int __real_os_poll_keyboard();
int __real_os_keypressed();

void __wrap_os_rest(unsigned int ms) {
    report_frames();
    __real_os_rest(ms);
}

void __wrap_os_wait_while(const std::atomic<int>* value, int seen) {
    report_frames();
    __real_os_wait_while(value, seen);
}

int __wrap_os_poll_keyboard() {
    // The first poll with a game's clean layer comes at the end of the game's set-up (the title
    // screen polls too, when a key is held as it opens).
    if (!playing && clean_layer) {
        playing = true;
        set_up_full_board();
        install_int_ex(take_sample, SECS_TO_TIMER(1));
        std::printf("playing\nbackground_manager: %s\n", os_background_manager());
        std::fflush(stdout);
    }
    return __real_os_poll_keyboard();
}

int __wrap_os_keypressed() {
    if (!playing) {
        title_passes += 1;
        if (Clock::now() - title_second >= std::chrono::seconds(1)) {
            std::printf("title_passes: %d\n", title_passes);
            std::fflush(stdout);
            title_passes = 0;
            title_second = Clock::now();
        }
    }
    return __real_os_keypressed();
}
}  // extern "C"

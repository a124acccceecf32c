/*
 * Callbacks advance the clock and sample the loop's counters.
 */
#include "frame/timers.h"

#include "sys/os.h"

std::atomic<int> ticks{0};
std::atomic<int> frames_drawn{0};
std::atomic<int> frames_run{0};
std::atomic<int> fps{0};
std::atomic<int> rps{0};

void tick_handler() {
    ticks += 1;
    os_wake_waiters(&ticks);
}

void second_handler() {
    // Reading and zeroing in one step loses no concurrent increment.
    fps = frames_drawn.exchange(0);
    rps = frames_run.exchange(0);
}

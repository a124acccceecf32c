/*
 * Keeps steps level with ticks, skipping drawing while behind.
 */
#include "frame/pacing.h"

#include "sys/os.h"

void start_pacing(Pacing& pace) {
    pace.step_tick = ticks;
    pace.skip_count = 0;
}

void finish_step(Pacing& pace) {
    frames_run += 1;
    os_display_step();
    os_wait_while(&ticks, pace.step_tick);
    pace.step_tick += 1;
    pace.skip_count += 1;
    if (pace.step_tick >= ticks)
        pace.skip_count = 0;    // caught up
    // From step_tick 10 with ticks at 20, the third late step jumps to 20.
    if (pace.skip_count > 2) {  // too far behind: drop the backlog
        pace.skip_count = 0;
        pace.step_tick = ticks;
    }
}

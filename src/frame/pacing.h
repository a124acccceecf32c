// The paced loop: one logic step per tick of `ticks`, frames dropped when late, the backlog given
// up when too late.
#pragma once

#include "frame/timers.h"

struct Pacing {
    int step_tick;   // tick of the step being run
    int skip_count;  // consecutive late steps, 0..2; a step draws only at 0
};

// step_tick = ticks, skip_count = 0.
void start_pacing(Pacing& pace);
// Whether the current step draws a frame.
inline bool frame_due(const Pacing& pace) {
    return pace.skip_count == 0;
}
// The end of every step: frames_run += 1, the wait for the next tick, catching up and giving up
// the backlog.
void finish_step(Pacing& pace);

// One step after the loop's own logic: update, then (when the step draws) the frame, which ends
// with present_frame and the frame's own restores, frames_drawn += 1, erase; then finish_step.
template <typename Update, typename Frame, typename Erase>
void paced_step(Pacing& pace, Update update, Frame frame, Erase erase) {
    update();
    if (frame_due(pace)) {
        frame();
        frames_drawn += 1;
        erase();
    }
    finish_step(pace);
}

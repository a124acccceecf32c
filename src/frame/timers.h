// The two timers and the counters they keep.
#pragma once

#include <atomic>

// The game's clock: every animation takes one logic step per tick.
constexpr int ticks_per_second = 50;

// The five ints shared with Allegro's timer thread.
extern std::atomic<int> ticks;         // +1 every tick; 0 at start-up and at each game
extern std::atomic<int> frames_drawn;  // frames drawn by the paced loops since the last sample
extern std::atomic<int> frames_run;    // steps run by the paced loops since the last sample
extern std::atomic<int> fps;           // frames drawn during the last whole second
extern std::atomic<int> rps;           // steps run during the last whole second

void tick_handler();
void second_handler();

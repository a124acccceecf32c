// Start-up and shut-down, the two timers and the counters they keep.
#pragma once

#include <allegro.h>

#include <atomic>

// Display settings.
constexpr int gfx_card = GFX_AUTODETECT_WINDOWED;  // a window, whatever X11 offers
constexpr int gfx_width = 640;
constexpr int gfx_height = 480;

// The five ints shared with Allegro's timer thread.
extern std::atomic<int> ticks;         // +1 fifty times a second; 0 at start-up and at each game
extern std::atomic<int> frames_drawn;  // frames drawn by the paced loops since the last sample
extern std::atomic<int> frames_run;    // steps run by the paced loops since the last sample
extern std::atomic<int> fps;           // frames drawn during the last whole second
extern std::atomic<int> rps;           // steps run during the last whole second

void init_system();
void reset_display();
void shutdown_system();

void tick_handler();
void second_handler();

// Empties the keyboard buffer.
void flush_keyboard();

// Prints "chromafall: <message>" on stderr, closes the window and exits with code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A bitmap the game cannot do without: a failed creation ends the program through fatal_error,
// naming `what`.
BITMAP* create_required_bitmap(int w, int h, const char* what);

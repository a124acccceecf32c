// Start-up and shut-down, the two timers and the counters they keep.
#pragma once

#include <allegro.h>

#include <atomic>
#include <cstddef>

#include "sys/os.h"

// Display settings.
constexpr int gfx_width = 640;
constexpr int gfx_height = 480;

// The five ints shared with Allegro's timer thread.
extern std::atomic<int> ticks;         // +1 fifty times a second; 0 at start-up and at each game
extern std::atomic<int> frames_drawn;  // frames drawn by the paced loops since the last sample
extern std::atomic<int> frames_run;    // steps run by the paced loops since the last sample
extern std::atomic<int> fps;           // frames drawn during the last whole second
extern std::atomic<int> rps;           // steps run during the last whole second

// Set from outside the main thread.
extern std::atomic<StopReason> stop_request;  // why to stop; StopReason::none until asked

// What the close button and the system's stop requests do: note why the program is to stop, and
// nothing more. The first request stands. Safe inside a signal handler.
void request_stop(StopReason why);
// What the system's stop requests come to, outside any signal context: a first request is
// noted as request_stop does; a second one while start-up is still running (waiting on a display
// that does not answer, say) ends the program at once, with the first one's exit code and line.
void stop_request_came(StopReason why);
// A stop request that the program could not carry out in order in time (a library deadlocked
// under it, say): ends the process at once, with the request's exit code and line.
[[noreturn]] void stop_overdue();
// How long the program has to stop in order once a stop request came from the system.
constexpr int stop_deadline_seconds = 5;
// The title screen, every paced loop and the loop of a game test it, and end in order.
inline bool stop_requested() {
    return stop_request != StopReason::none;
}
// What a shell reports for a program that Ctrl+C ended (128 + SIGINT's number).
constexpr int interrupted_exit_code = 130;
// The exit code once the program has stopped in order: interrupted_exit_code after an
// interrupt, 0 otherwise.
int exit_code();

// Starts everything, step by step; a stop request ends start-up at its next step, leaving
// shutdown_system to undo what was done. The stop requests are taken over first, the close
// button at the end.
void init_system();
void reset_display();
// Shuts down; after an interrupt it says so on stderr in one line.
void shutdown_system();

void tick_handler();
void second_handler();

// The low byte of readkey() for Escape.
constexpr int escape_ascii = 27;

// Empties the keyboard buffer.
void flush_keyboard();

// Prints "chromafall: <message>" on stderr in one line, closes the window and exits with code 1.
// Allocates nothing, so it also serves when memory has run out.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies `text` into `out` (of `size` bytes, at least 1) with every control character written
// as an escape: "\n", "\t", "\r", and "\x1b"-style for the other bytes below 32 and 127.
// Other bytes (UTF-8 among them) stay as they are. Cut before an escape that does not fit;
// always terminated.
void escape_line(const char* text, char* out, std::size_t size);

// A bitmap the game cannot do without: a failed creation ends the program through fatal_error,
// naming `what`.
BITMAP* create_required_bitmap(int w, int h, const char* what);

// Stop requests: the close button's and the system's, and how the program ends after one.
#pragma once

#include <atomic>

#include "sys/os.h"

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

// Whether init_system is still at work; a second stop request then ends the program at once.
extern std::atomic<bool> starting;

// After an interrupt the program says so, once, however it ends.
void say_interrupted();

/*
 * Keeps the first stop reason in one atomic, from which the polled flag, the exit code and the
 * closing line all follow.
 */
#include "lifecycle/stop.h"

#include <cstdio>
#include <cstdlib>

std::atomic<StopReason> stop_request{StopReason::none};

static_assert(std::atomic<StopReason>::is_always_lock_free,
              "stop_request is set inside signal handlers");

std::atomic<bool> starting{false};

namespace {

// After an interrupt the program says so, once, however it ends.
std::atomic<bool> interrupted_said{false};

}  // namespace

void say_interrupted() {
    if (stop_request == StopReason::interrupt && !interrupted_said.exchange(true))
        os_report_error("chromafall: interrupted");
}

void request_stop(StopReason why) {
    StopReason none = StopReason::none;
    // Swaps only while still none: a close after an interrupt keeps exit code 130.
    stop_request.compare_exchange_strong(none, why);
}

int exit_code() {
    return stop_request == StopReason::interrupt ? interrupted_exit_code : 0;
}

void stop_request_came(StopReason why) {
    if (stop_requested() && starting)
        stop_overdue();
    request_stop(why);
}

void stop_overdue() {
    say_interrupted();
    // Flushed first, since _Exit skips exit handlers and may drop buffered output.
    std::fflush(stderr);
    std::_Exit(exit_code());
}

// The system's tick wait: it sleeps on the value itself until another thread moves it and wakes
// the sleepers, as the timer thread does with `ticks`.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sys/os.h"

// The system's own wait, past the scripted platform's virtual clock.
extern "C" void __real_os_wait_while(const std::atomic<int>* value, int seen);

namespace {

TEST(TickWait, ReturnsOnceAnotherThreadMovesTheValue) {
    std::atomic<int> value{7};
    std::atomic<bool> waiting{false};
    std::thread mover([&] {
        while (!waiting) {
            std::this_thread::yield();
        }
        value = 8;
        os_wake_waiters(&value);
    });
    waiting = true;
    __real_os_wait_while(&value, 7);
    EXPECT_EQ(value, 8);
    mover.join();
}

TEST(TickWait, DoesNotWaitForAValueThatHasMovedAlready) {
    std::atomic<int> value{3};
    __real_os_wait_while(&value, 2);  // returns at once: nothing is to move it
    EXPECT_EQ(value, 3);
}

}  // namespace

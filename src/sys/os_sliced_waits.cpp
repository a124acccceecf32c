// The waits of os.h where the system gives no sleep on a value and the library's own background
// work serves the window (Windows, the null system): in the slices of Allegro's rest().
#include "sys/os.h"

void os_wait_while(const std::atomic<int>* value, int seen) {
    while (value->load() == seen)
        rest(10);
}

void os_wait_for_window(unsigned int most_ms) {
    rest(most_ms);
}

void os_wake_waiters(std::atomic<int>*) {}

void os_display_step() {}

const char* os_background_manager() {
    return "Allegro's";
}

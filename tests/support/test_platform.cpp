#include "support/test_platform.h"

#include <cstdlib>
#include <deque>

#include "frame/timers.h"
#include "sys/os.h"

namespace test_platform {

int tick_ms = 20;
long long virtual_ms = 0;
int rest_calls = 0;
int tick_waits = 0;
int poll_calls = 0;
int malloc_calls = 0;
int bitmap_calls = 0;
int live_blocks = 0;
bool held_on_keyboard[KEY_MAX] = {false};
bool key_order = false;
bool window_hidden = false;
int hidden_looks = 0;

namespace {
std::function<void()> rest_hook;
std::function<void()> poll_hook;
std::function<void()> keypressed_hook;
std::function<void()> settled_hook;
std::function<void()> present_hook;
std::deque<int> key_buffer;
int malloc_fail_at = 0;
int bitmap_fail_at = 0;
long long ms_since_tick = 0;

// Counts one call towards a scheduled failure; true when this call is the one to fail.
bool due_to_fail(int& countdown) {
    if (countdown == 0)
        return false;
    countdown -= 1;
    return countdown == 0;
}
}  // namespace

void reset() {
    tick_ms = 20;
    virtual_ms = 0;
    ms_since_tick = 0;
    rest_calls = 0;
    tick_waits = 0;
    poll_calls = 0;
    malloc_calls = 0;
    bitmap_calls = 0;
    rest_hook = nullptr;
    poll_hook = nullptr;
    keypressed_hook = nullptr;
    settled_hook = nullptr;
    present_hook = nullptr;
    key_buffer.clear();
    malloc_fail_at = 0;
    bitmap_fail_at = 0;
    for (bool& held : held_on_keyboard)
        held = false;
    key_order = false;
    window_hidden = false;
    hidden_looks = 0;
}

void set_rest_hook(std::function<void()> hook) {
    rest_hook = std::move(hook);
}
void set_poll_hook(std::function<void()> hook) {
    poll_hook = std::move(hook);
}
void set_settled_hook(std::function<void()> hook) {
    settled_hook = std::move(hook);
}
void set_present_hook(std::function<void()> hook) {
    present_hook = std::move(hook);
}
void set_keypressed_hook(std::function<void()> hook) {
    keypressed_hook = std::move(hook);
}
void push_key(int code) {
    key_buffer.push_back(code);
}
int waiting_keys() {
    return static_cast<int>(key_buffer.size());
}
void fail_malloc_at(int n) {
    malloc_fail_at = n;
}
void fail_bitmap_at(int n) {
    bitmap_fail_at = n;
}

}  // namespace test_platform

using namespace test_platform;

// The platform's calls, taken over at link time (tests/CMakeLists.txt wraps each of them).
extern "C" {

void __wrap_os_rest(unsigned int ms) {
    rest_calls += 1;
    if (rest_hook)
        rest_hook();
    virtual_ms += ms;
    if (tick_ms <= 0)
        return;
    ms_since_tick += ms;
    while (ms_since_tick >= tick_ms) {
        ms_since_tick -= tick_ms;
        tick_handler();  // as the timer thread would call it
    }
}

// On the virtual clock the tick wait looks again every 10 ms, each look a rest, so that a test's
// rest hook sees the same beats as os_rest's; the hidden title's wait lasts its whole bound (no
// display speaks here).
void __wrap_os_wait_while(const std::atomic<int>* value, int seen) {
    tick_waits += 1;
    while (value->load() == seen)
        __wrap_os_rest(10);
}

void __wrap_os_wait_for_window(unsigned int most_ms) {
    __wrap_os_rest(most_ms);
}

int __wrap_os_poll_keyboard() {
    poll_calls += 1;
    if (poll_hook)
        poll_hook();
    return 0;
}

void __wrap_os_keys_down(bool* down) {
    for (int k = 0; k < KEY_MAX; ++k)
        down[k] = key[k] != 0 || held_on_keyboard[k];
}

bool __wrap_os_follow_key_order() {
    return key_order;
}

bool __wrap_os_window_hidden() {
    hidden_looks += 1;
    return window_hidden;
}

void __wrap_os_board_settled() {
    if (settled_hook)
        settled_hook();
}

void __wrap_os_frame_presented() {
    if (present_hook)
        present_hook();
}

int __wrap_os_keypressed() {
    if (keypressed_hook)
        keypressed_hook();
    return key_buffer.empty() ? FALSE : TRUE;
}

int __wrap_os_readkey() {
    if (key_buffer.empty())
        return 0;
    int code = key_buffer.front();
    key_buffer.pop_front();
    return code;
}

void* __wrap_os_malloc(std::size_t size) {
    malloc_calls += 1;
    if (due_to_fail(malloc_fail_at))
        return nullptr;
    void* block = std::malloc(size);
    if (block)
        live_blocks += 1;
    return block;
}

void __wrap_os_free(void* block) {
    if (block)
        live_blocks -= 1;
    std::free(block);
}

BITMAP* __wrap_os_create_bitmap(int w, int h) {
    bitmap_calls += 1;
    if (due_to_fail(bitmap_fail_at))
        return nullptr;
    return create_bitmap(w, h);
}

}  // extern "C"

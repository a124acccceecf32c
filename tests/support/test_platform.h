// The scripted platform that takes over the program's at link time: a virtual clock, scripted
// key states and key buffer, allocations that can be made to fail, and hooks on the moments the
// tests watch for.
#pragma once

#include <allegro.h>

#include <functional>

namespace test_platform {

// Back to a quiet machine: no hooks, no waiting keys, no failures, clock at zero.
void reset();

// The virtual clock. Every os_rest(ms) first calls the rest hook (if any), then adds ms of
// virtual time; each 20 ms of virtual time is one call of `tick_handler`, one tick of `ticks`. Set
// `tick_ms` to 0 to stop the clock from moving by itself (the hook then has to move `ticks`).
extern int tick_ms;
extern long long virtual_ms;
extern int rest_calls;
// The tick waits (os_wait_while), each of them rests of 10 ms of the virtual clock until the
// value moves; the hidden title's wait (os_wait_for_window) is one rest of its whole bound.
extern int tick_waits;
void set_rest_hook(std::function<void()> hook);

// Called from every os_poll_keyboard(), so a test can set key[] per step of a loop.
extern int poll_calls;
void set_poll_hook(std::function<void()> hook);

// Called from every os_board_settled(): after a piece is placed and after every clear.
void set_settled_hook(std::function<void()> hook);
// Called from every os_frame_presented(): at the end of every present_frame.
void set_present_hook(std::function<void()> hook);

// The key buffer that os_keypressed()/os_readkey() read, in order.
void push_key(int code);  // (scancode << 8) | ascii, as readkey() returns
int waiting_keys();
// Called from every os_keypressed(), before it answers (to make keys arrive "later").
void set_keypressed_hook(std::function<void()> hook);

// The keys held on the keyboard itself (os_keys_down): those down in key[], and these, held
// while key[] says they are up (the library lets go of every key when the focus leaves).
extern bool held_on_keyboard[KEY_MAX];
// What os_follow_key_order() answers: whether the buffer is a system's that follows the order of
// the key events (false: as the null system).
extern bool key_order;
// What os_window_hidden() answers.
extern bool window_hidden;
extern int hidden_looks;  // calls of os_window_hidden

// Allocation failures: the n-th call from now (1 = the next) fails; 0 = never.
void fail_malloc_at(int n);
void fail_bitmap_at(int n);
extern int malloc_calls;
extern int bitmap_calls;
extern int live_blocks;  // blocks from os_malloc not yet given back to os_free

}  // namespace test_platform

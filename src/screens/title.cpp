#include "screens/title.h"

#include <climits>
#include <optional>

#include "data/game_data.h"
#include "frame/colours.h"
#include "frame/layers.h"
#include "frame/text.h"
#include "frame/timers.h"
#include "frame/window.h"
#include "lifecycle/startup.h"
#include "lifecycle/stop.h"
#include "state/state.h"
#include "sys/os.h"

int test_weights[5] = {0};
int test_counts[6] = {0};
int test_total = 0;
int test_samples = 0;

namespace {

// Keys that were down when the title opened, most often still held from the game. Their presses
// (a held key repeats) decide nothing until the key has been released once. Where the system
// follows the order of the key events (os_follow_key_order), a held key's repeats never reach the
// buffer; elsewhere a key counts as released only when the keyboard itself has it up as the
// title looks (os_keys_down): the library lets go of every key when the focus leaves the window,
// and may for a moment between two repeats.
bool held_over[KEY_MAX];
bool in_order = false;  // whether the system follows the order of the key events

void note_held_keys() {
    os_poll_keyboard();
    bool down[KEY_MAX];
    os_keys_down(down);
    for (int k = 0; k < KEY_MAX; ++k)
        held_over[k] = key[k] != 0 || down[k];
}

bool is_held_over(int readkey_value) {
    const int scancode = readkey_value >> 8;
    return scancode > 0 && scancode < KEY_MAX && held_over[scancode];
}

// Reads the waiting keys in order: quit at the first Escape, play when another key came, nothing
// when none did (or only presses of keys held over). Where the system keeps a held key's repeats
// out of the buffer, every press in it counts. Elsewhere a held-over key that is up at the start
// of the look counts as released after it: its presses still waiting were made while it was held.
std::optional<TitleChoice> read_title_keys() {
    bool released[KEY_MAX] = {false};
    bool any_held = false;
    for (int k = 0; k < KEY_MAX; ++k)
        any_held = any_held || held_over[k];
    if (any_held && !in_order) {
        os_poll_keyboard();
        bool any_up = false;
        for (int k = 0; k < KEY_MAX; ++k) {
            released[k] = held_over[k] && !key[k];
            any_up = any_up || released[k];
        }
        if (any_up) {
            bool down[KEY_MAX];
            os_keys_down(down);
            for (int k = 0; k < KEY_MAX; ++k)
                released[k] = released[k] && !down[k];
        }
    }
    std::optional<TitleChoice> choice;
    while (os_keypressed()) {
        const int k = os_readkey();
        if (!in_order && is_held_over(k))
            continue;
        if ((k & 0xff) == escape_ascii)
            return TitleChoice::quit;
        choice = TitleChoice::play;
    }
    for (int k = 0; k < KEY_MAX; ++k)
        if (released[k])
            held_over[k] = false;
    return choice;
}

// While the window cannot be seen the title draws nothing and sleeps until something may have
// changed for it; where the system cannot tell when, it looks again after this long.
constexpr int hidden_wait_ms = 20;

// Whether the window is hidden, asked once a tick while it is shown (a question to the display
// costs a round trip), and after every wait while it is hidden.
bool hidden = false;
bool looked = false;  // since the title opened
int looked_at = 0;    // the tick of the last look

bool window_hidden() {
    const int now = ticks;
    if (hidden || !looked || now != looked_at) {
        looked = true;
        looked_at = now;
        hidden = os_window_hidden();
    }
    return hidden;
}

// Starts the colour-draw test from nothing.
void reset_test() {
    for (int i = 1; i <= color_count; ++i)
        test_weights[i] = color_weights[i];  // a table of its own, with the game's weights
    for (int i = 1; i <= color_count; ++i)
        test_counts[i] = 0;
    test_total = 0;
    for (int i = 1; i <= color_count; ++i)
        test_total += test_weights[i];
    test_samples = 0;
}

// One draw, one frame.
void test_pass() {
    clear_to_color(back_buffer, make_colour(title_frame_rgb));
    draw_rle_sprite(back_buffer, data_rle(obj_block_1), 5, 5);  // the block of colour 1
    // After some two billion draws the counts would overflow: start the test afresh instead.
    if (test_samples == INT_MAX)
        reset_test();
    int k = pick_weighted(test_weights, test_total);
    test_counts[k] += 1;
    test_samples += 1;
    for (int i = 0; i <= 5; ++i) {
        // The product is taken in 64 bits, so the shares stay right however long the test runs.
        int share = static_cast<int>(static_cast<long long>(test_counts[i]) * 100 / test_samples);
        print_text(back_buffer, 100, 32 + 15 * i, make_colour(test_line_rgb), "prueba: %i", share);
    }
    blit(back_buffer, screen, 0, 0, 0, 0, gfx_width, gfx_height);  // no mask colour in the frame
}

}  // namespace

TitleChoice title_screen() {
    // Composed at 16 bits and then copied: the window's own depth may differ.
    clear_to_color(back_buffer, makecol(128, 255, 0));
    draw_rle_sprite(back_buffer, data_rle(obj_title_picture), 5, 5);
    blit(back_buffer, screen, 0, 0, 0, 0, gfx_width, gfx_height);
    in_order = os_follow_key_order();
    if (!in_order) {
        // Noted before the flush: a key released in between has left only flushed presses behind.
        note_held_keys();
        flush_keyboard();
    }
    reset_test();
    looked = false;
    int stepped_at = ticks;
    for (;;) {
        std::optional<TitleChoice> choice;
        if (stop_requested())
            choice = TitleChoice::quit;
        else
            choice = read_title_keys();
        if (choice)
            return *choice;
        if (window_hidden())
            os_wait_for_window(hidden_wait_ms);  // nothing to show: the test waits where it is
        else
            test_pass();
        if (ticks != stepped_at) {  // the title's own beat, once a tick
            stepped_at = ticks;
            os_display_step();
        }
    }
}

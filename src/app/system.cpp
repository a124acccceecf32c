/*
 * Starts and stops the program around Allegro. init_system brings up the library, the timers, the
 * window with its layers and then the game data, and a step the game cannot do without ends in
 * fatal_error. Two timer callbacks keep the shared counters current. A stop request is only noted
 * in stop_request, which shutdown_system and exit_code later turn into the closing message and the
 * exit code.
 */
#include "app/system.h"

#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_data.h"
#include "app/layers.h"
#include "app/os.h"
#include "app/platform.h"

std::atomic<int> ticks{0};
std::atomic<int> frames_drawn{0};
std::atomic<int> frames_run{0};
std::atomic<int> fps{0};
std::atomic<int> rps{0};
std::atomic<int> stop_request{0};

static_assert(std::atomic<int>::is_always_lock_free, "stop_request is set inside signal handlers");

namespace {

// Allegro wants a window title before the window opens.
constexpr const char* window_title = "Chromafall";

BITMAP* create_layer() {
    return create_required_bitmap(gfx_width, gfx_height, "drawing layer");
}

void on_close_button() {
    request_stop(stop_by_close);
}

}  // namespace

void tick_handler() {
    ticks += 1;
}

void second_handler() {
    // exchange reads and clears in one step, so a frame counted at that moment falls into this
    // second or the next and is not lost. With 48 frames drawn, fps becomes 48 and the count
    // restarts at 0.
    fps = frames_drawn.exchange(0);
    rps = frames_run.exchange(0);
}

void request_stop(int why) {
    int none = 0;
    // Stores the reason only while stop_request is still 0, so the first one stands: SIGINT
    // followed by the close button still gives exit code 130.
    stop_request.compare_exchange_strong(none, why);
}

int exit_code() {
    return stop_request == SIGINT ? 128 + SIGINT : 0;
}

void init_system() {
    // Allegro's strings hold bytes as they are: file names come back from Linux unchanged, where
    // the default would re-encode every byte of a UTF-8 folder name as a character of its own.
    set_uformat(U_ASCII);
    os_prepare_window();
    if (allegro_init() != 0)
        fatal_error("cannot start Allegro: %s",
                    allegro_error[0] ? allegro_error : "no display to open a window on");
    set_window_title(window_title);
    if (install_keyboard() != 0)
        fatal_error("cannot install the keyboard: %s", allegro_error);
    if (install_timer() != 0)
        fatal_error("cannot install the timer: %s", allegro_error);
    ticks = 0;
    if (install_int_ex(tick_handler, BPS_TO_TIMER(50)) != 0 ||
        install_int_ex(second_handler, SECS_TO_TIMER(1)) != 0)
        fatal_error("cannot install the game timers");
    install_mouse();  // never read; a machine without a mouse plays all the same
    // Set before the bitmaps and the window are made, since Allegro gives them the depth in force
    // at that time.
    set_color_depth(16);
    back_buffer = create_layer();
    field_layer = create_layer();
    reset_display();
    clear_bitmap(screen);
    game_data = load_game_data("ku32.dat");
    // The text passes through "%s" because a path in it may hold percent signs.
    if (!game_data)
        fatal_error("%s", game_data_error().c_str());
    set_close_button_callback(on_close_button);
    os_catch_stop_requests();
}

void reset_display() {
    destroy_bitmap(back_buffer);
    destroy_bitmap(field_layer);
    // destroy_bitmap ignores null, so clearing the pointers keeps a later call from freeing a
    // layer twice.
    back_buffer = nullptr;
    field_layer = nullptr;
    if (set_gfx_mode(os_window_driver(), gfx_width, gfx_height, 0, 0) != 0)
        fatal_error("cannot open a %dx%d window in 16-bit colour: %s", gfx_width, gfx_height,
                    allegro_error);
    os_window_opened();
    back_buffer = create_layer();
    field_layer = create_layer();
}

void shutdown_system() {
    destroy_bitmap(back_buffer);
    destroy_bitmap(field_layer);
    back_buffer = nullptr;
    field_layer = nullptr;
    allegro_exit();
    if (stop_request == SIGINT)
        std::fputs("chromafall: interrupted\n", stderr);
}

void flush_keyboard() {
    while (plat_keypressed())
        plat_readkey();
}

void fatal_error(const char* format, ...) {
    std::va_list args, again;
    // Formatting uses up an argument list, so the measuring pass takes args and the writing pass
    // takes the copy.
    va_start(args, format);
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string line = "chromafall: ";
    // The length leaves out the terminator: "cannot install the game timers" gives 30, so the
    // buffer takes 31 bytes and is cut back to 30. An empty message or a formatting error leaves
    // just the prefix.
    if (length > 0) {
        std::string message(std::size_t(length) + 1, '\0');
        std::vsnprintf(&message[0], message.size(), format, again);
        message.resize(std::size_t(length));
        line += message;
    }
    va_end(again);
    va_end(args);
    os_report_error(line);
    allegro_exit();  // closes the window
    std::exit(1);
}

BITMAP* create_required_bitmap(int w, int h, const char* what) {
    BITMAP* bmp = plat_create_bitmap(w, h);
    if (!bmp)
        fatal_error("cannot create the %s bitmap (%dx%d): out of memory", what, w, h);
    return bmp;
}

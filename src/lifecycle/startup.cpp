#include "lifecycle/startup.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "data/game_data.h"
#include "data/regular_file.h"
#include "frame/layers.h"
#include "frame/timers.h"
#include "frame/window.h"
#include "lifecycle/fatal_error.h"
#include "lifecycle/stop.h"
#include "sys/os.h"

namespace {

// Allegro wants a window title before the window opens.
constexpr const char* window_title = "Chromafall";

BITMAP* create_layer() {
    return create_required_bitmap(gfx_width, gfx_height, "drawing layer");
}

void on_close_button() {
    request_stop(StopReason::close_button);
}

// Why an Allegro call failed: its own words, else what errno says, else that it gave no reason.
const char* failure_reason(int error) {
    if (allegro_error[0])
        return allegro_error;
    return error ? std::strerror(error) : "Allegro gives no reason";
}

// Allegro looks every driver's name up in its [language] section and, where it finds none, adds
// the text there; when an allocation fails on the way, the section is left a list that runs in a
// loop, and every later lookup never ends. The game has no translations: each text is returned
// as it is, by a hook that allocates nothing. A lookup that still cannot allocate its key gives
// Allegro's empty text, in place of the one asked for.
const char* text_as_it_is(const char*, const char* text) {
    return text;
}

void keep_texts_as_they_are() {
    hook_config_section("language", nullptr, text_as_it_is, nullptr);
    static const char probe[] = "Chromafall";
    if (get_config_text(probe) != probe)
        fatal_error("cannot start Allegro: %s", std::strerror(ENOMEM));
}

// Enough for Xlib and the libraries it loads, on the main thread and on Allegro's own.
constexpr long long least_stack = 128 * 1024;

void check_stack() {
    const long long limit = os_stack_limit();
    if (limit >= 0 && limit < least_stack)
        fatal_advice(
            "the stack limit is too small for the game: raise it (ulimit -s 8192) and start the "
            "game again",
            nullptr,
            "cannot start: the stack limit of %lld KiB is too small; the game needs at least %lld "
            "KiB (ulimit -s)",
            limit / 1024, least_stack / 1024);
}

// What the libraries wrote while held back, as one line: each line once, trailing blanks cut,
// joined by "; ".
std::string join_held_lines(const std::string& held) {
    std::string said;
    std::size_t start_of_line = 0;
    while (start_of_line < held.size()) {
        std::size_t end = held.find('\n', start_of_line);
        if (end == std::string::npos)
            end = held.size();
        std::string line = held.substr(start_of_line, end - start_of_line);
        start_of_line = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || said == line || said.find("; " + line) != std::string::npos ||
            said.rfind(line + "; ", 0) == 0)
            continue;
        said += (said.empty() ? "" : "; ") + line;
    }
    return said;
}

// Whether errno after the library failed says that the display's connection failed.
bool connection_error(int error) {
    switch (error) {
        case ENOENT:  // its socket is gone
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN:
        case EPIPE:
            return true;
    }
    return false;
}

constexpr const char* no_display = "no display to open a window on";

// Why no window can be opened, where the system has a display to connect to and the library gave
// no reason; `error` is errno after the failure and `said` what the libraries said meanwhile.
// Empty when the display itself answers and the error is not one of its connection. A server
// that is going away may still answer after it has refused or dropped the library's own
// connection: the library's error then tells.
std::string display_problem(int error, const std::string& said) {
    const DisplayServer server = os_display_server();
    const char* name = server.name;
    if (!name)
        return "";
    if (!*name)
        return no_display;
    const std::string cannot = std::string("cannot connect to the display ") + name;
    // The library's own words: a refused cookie, a server that wants one.
    if (!said.empty())
        return cannot + ": " + said;
    if (connection_error(error))
        return cannot + ": " + std::strerror(error);
    std::string held;
    if (os_start_quietly(server.open_again, held) == 0)
        return "";
    const std::string again = join_held_lines(held);
    return again.empty() ? cannot : cannot + ": " + again;
}

// What to do when the game's library cannot start, by the kind of trouble.
constexpr const char* no_display_advice =
    "there is no display to show the game on: start it from a terminal of the desktop";
constexpr const char* display_advice =
    "the game cannot reach the display: start it from a terminal of the desktop it is to show on";
constexpr const char* library_advice =
    "the game's library cannot start: start the game again, and if this comes back, restart "
    "the computer";

void start_allegro() {
    check_stack();
    const std::string system = os_start_problem();
    if (!system.empty())
        fatal_advice("the game cannot find its own folder: start it where /proc is mounted",
                     nullptr, "cannot start: %s", system.c_str());
    const StartFile authority = os_window_authority();
    FileKind kind;
    if (!authority.path.empty() && os_path_kind(authority.path.c_str(), kind).empty() &&
        kind != FileKind::regular)
        fatal_advice(
            "the file that lets the game use the display is not a regular file: name "
            "the right one, or move away what is there, and start the game again",
            nullptr, "cannot start: %s %s %s", authority.what, authority.path.c_str(),
            not_a_regular_file(kind).c_str());
    // Allegro's strings hold bytes as they are: file names come back from Linux unchanged, where
    // the default would re-encode every byte of a UTF-8 folder name as a character of its own.
    set_uformat(U_ASCII);
    os_prepare_window();
    errno = 0;
    std::string held;  // what Xlib printed of its own
    if (os_start_quietly([] { return allegro_init(); }, held) != 0) {
        const int error = errno;
        const std::string said = join_held_lines(held);
        if (!allegro_error[0]) {
            const std::string display = display_problem(error, said);
            if (!display.empty())
                fatal_advice(display == no_display ? no_display_advice : display_advice, nullptr,
                             "cannot start Allegro: %s", display.c_str());
        }
        if (!said.empty())
            fatal_advice(library_advice, nullptr, "cannot start Allegro: %s: %s",
                         failure_reason(error), said.c_str());
        fatal_advice(library_advice, nullptr, "cannot start Allegro: %s", failure_reason(error));
    }
    keep_texts_as_they_are();
    set_window_title(window_title);
}

void start_keyboard() {
    errno = 0;
    if (install_keyboard() != 0)
        fatal_advice(library_advice, nullptr, "cannot install the keyboard: %s",
                     failure_reason(errno));
}

void start_timers() {
    errno = 0;
    if (install_timer() != 0)
        fatal_advice(library_advice, nullptr, "cannot install the timer: %s",
                     failure_reason(errno));
    ticks = 0;
    errno = 0;
    if (install_int_ex(tick_handler, BPS_TO_TIMER(ticks_per_second)) != 0 ||
        install_int_ex(second_handler, SECS_TO_TIMER(1)) != 0)
        fatal_advice(library_advice, nullptr, "cannot install the game timers: %s",
                     failure_reason(errno));
}

// The layers are made at 16 bits once the window is open (reset_display).
void start_mouse() {
    install_mouse();  // never read; a machine without a mouse plays all the same
    set_color_depth(16);
}

void start_display() {
    reset_display();
    clear_bitmap(screen);
}

void load_data() {
    game_data = load_game_data("ku32.dat");
    if (!game_data) {
        const GameDataTrouble& trouble = game_data_trouble();
        fatal_advice(trouble.advice.c_str(), trouble.path.c_str(), "%s", trouble.problem.c_str());
    }
}

void watch_close_button() {
    set_close_button_callback(on_close_button);
}

struct StartStep {
    const char* what;  // for a failure to allocate: "cannot <what>: out of memory"
    void (*run)();
};

const StartStep start_steps[] = {
    {"start Allegro", start_allegro},
    {"install the keyboard", start_keyboard},
    {"install the timers", start_timers},
    {"install the mouse", start_mouse},
    {"open the window", start_display},
    {"load the datafile", load_data},
    {"watch the close button", watch_close_button},
};

// The palette of a window on an 8-bit display: 6 levels of red, 7 of green and 6 of blue (252
// colours), and a table that finds the closest of them for any colour, so that every 16-bit
// picture copied to the window comes out in the nearest colours the palette has.
void use_colour_cube_palette() {
    constexpr int reds = 6, greens = 7, blues = 6;
    static PALETTE palette;
    static RGB_MAP nearest;
    for (int i = 0; i < PAL_SIZE; ++i)
        palette[i] = RGB{0, 0, 0, 0};
    int i = 0;
    for (int r = 0; r < reds; ++r)
        for (int g = 0; g < greens; ++g)
            for (int b = 0; b < blues; ++b)
                palette[i++] = RGB{static_cast<unsigned char>(r * 63 / (reds - 1)),
                                   static_cast<unsigned char>(g * 63 / (greens - 1)),
                                   static_cast<unsigned char>(b * 63 / (blues - 1)), 0};
    set_palette(palette);
    create_rgb_table(&nearest, palette, nullptr);
    rgb_map = &nearest;
}

}  // namespace

namespace {

// What to do when the window cannot open.
const char* window_advice() {
    if (os_shipping() == Shipping::zip_and_setup)
        return "Windows cannot give the game its window: update the graphics driver, close "
               "programs that hold the screen in full-screen mode, and start the game again; "
               "over Remote Desktop, try it on the computer itself";
    return "the display cannot give the game its window: start the game again, or on another "
           "display";
}

}  // namespace

void init_system() {
    os_open_standard_files();
    starting = true;
    const StopHandlers handlers{request_stop, stop_request_came, stop_overdue,
                                stop_deadline_seconds};
    if (const char* failed = os_catch_stop_requests(handlers))
        fatal_advice(library_advice, nullptr, "cannot watch for stop requests: %s", failed);
    os_catch_display_loss();
    for (const StartStep& step : start_steps) {
        if (stop_requested())
            break;
        try {
            step.run();
        } catch (const std::bad_alloc&) {
            fatal_advice(out_of_memory_text, nullptr, "cannot %s: out of memory", step.what);
        }
        os_drop_library_handlers();
    }
    starting = false;
}

// The layers there are (none at start-up) go, and new ones are made after the mode is set.
void reset_display() {
    destroy_bitmap(back_buffer);
    destroy_bitmap(field_layer);
    back_buffer = nullptr;
    field_layer = nullptr;
    // The game draws at 16 bits whatever the display; a screen of another depth converts the
    // colours of each layer copied to it.
    const int desktop = desktop_color_depth();
    if (const char* trouble = os_screen_colour_trouble(desktop))
        fatal_error(
            "cannot show the game's colours on this display: %s (a display of 15 bits or more, or "
            "of 8 bits with a palette, shows them)",
            trouble);
    const int depth = os_screen_depth(desktop);
    set_color_depth(depth);
    const bool opened = os_set_window_mode(gfx_width, gfx_height) == 0;
    if (opened && depth == 8)
        use_colour_cube_palette();
    set_color_depth(16);
    if (!opened)
        fatal_advice(window_advice(), nullptr, "cannot open a %dx%d window in %d-bit colour: %s",
                     gfx_width, gfx_height, depth, allegro_error);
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
    say_interrupted();
}

void flush_keyboard() {
    while (os_keypressed())
        os_readkey();
}

// What differs between the systems the game runs on: the window driver, the stop requests that
// come from outside, the library's crash handlers, a display that goes away, reading a file
// safely, loading exactly the bytes that were checked, and telling the player why the game cannot
// start. One file per system implements it: os_linux.cpp
// and os_windows.cpp; the build picks the one it needs.
#pragma once

#include <allegro.h>

#include <new>
#include <string>
#include <vector>

using FileBytes = std::vector<unsigned char>;

// The windowed graphics driver of this system.
int os_window_driver();

// Before Allegro starts (its X11 driver makes the window then): the name and icon the desktop
// knows the window by, where the system takes them from the program at that moment (X11:
// WM_CLASS and Allegro's icon picture); nothing where they come with the program file itself
// (Windows: its resources).
void os_prepare_window();

// Just after the window opened: what the desktop reads from the window itself (X11: the
// full-colour icon, the process id and the machine it runs on).
void os_window_opened();

// Why the program is asked to stop, in the game's own terms; each system maps its signals or
// events onto them.
enum class StopReason : int {
    none,          // not asked
    close_button,  // the window's close button
    stop,          // asked to end (Linux: SIGTERM, SIGHUP; Windows: the console closing, log-off)
    interrupt,     // interrupted from the terminal (Linux: SIGINT; Windows: Ctrl+C, Ctrl+Break)
};

// What the game does with the stop requests that come from the system.
struct StopHandlers {
    void (*note)(StopReason);  // notes a request, nothing more: safe inside a signal handler
    void (*came)(StopReason);  // a request, outside any signal context
    void (*overdue)();         // the program did not end in order in time: ends it at once
    int deadline_seconds;      // how long after a request the program may take to end in order
};

// The first thing the program does: from here to the exit, every stop request of the system is
// handed to `handlers.came`, outside any signal context, whatever the library installs; once one
// came, `handlers.overdue` runs when the program is still there after the deadline. Null when
// that holds, else what failed.
const char* os_catch_stop_requests(const StopHandlers& handlers);

// Called after each step of start-up: takes back from the library whatever it installed for the
// system's crash and stop notices, so that a crash ends the process at once, as the system ends
// it, and stop requests keep going to the game's handlers.
void os_drop_library_handlers();

// The first thing the program does, too: from here on a lost connection to the display ends the
// process at once with exit code 1 and the one line "chromafall: lost the connection to the
// display"; nothing else runs (there is nothing to save).
void os_catch_display_loss();

// Why the stack the system gives the program is too small for the game and its libraries
// (`least` bytes at the least), else empty.
std::string os_stack_problem(long least);

// Why no window can be opened, for when the library gives no reason; `error` is errno after the
// failure. Empty when the display itself answers and the error is not one of its connection.
std::string os_display_problem(int error);

// The reading loop of os_read_regular_file on every system: appends what `read_some(into, size,
// problem)` gives (the count read, 0 at the end of the file, or -1 after setting `problem`) until
// the end of the file, or until there is more than `max_size`. It reads straight into `bytes`, so
// no large buffer sits on the stack, and running out of memory is said, not thrown. Empty when
// all was read.
template <typename ReadSome>
std::string read_to_end(ReadSome read_some, long max_size, FileBytes& bytes) {
    constexpr std::size_t chunk = 64 * 1024;
    try {
        std::string problem;
        for (;;) {
            const std::size_t have = bytes.size();
            bytes.resize(have + chunk);
            const long got = read_some(bytes.data() + have, chunk, problem);
            bytes.resize(have + std::size_t(got > 0 ? got : 0));
            if (got < 0)
                return problem;
            if (got == 0)
                return "";
            if (long(bytes.size()) > max_size)
                return "is larger than " + std::to_string(max_size / (1024 * 1024)) +
                       " MiB, too large for the game's datafile";
        }
    } catch (const std::bad_alloc&) {
        bytes = FileBytes();
        return "cannot read: not enough memory";
    }
}

// The full path of the file `name` in the program's own folder, as the system names the program
// (UTF-8 on Linux; the active code page, UTF-8, on Windows). Empty when the path can be opened,
// else why not, with `path` as much of it as is known.
std::string os_path_beside_program(const char* name, std::string& path);

// Why the system cannot open a path this long, counted as the system counts it (Linux: bytes,
// PATH_MAX; Windows: UTF-16 units, MAX_PATH), giving the limit in that unit; else empty.
std::string os_path_limit_problem(const std::string& path);

// Reads the regular file at `path` into `bytes`, at most `max_size` bytes. Anything but a regular
// file is refused without being opened for reading. Empty when read, else what is wrong.
std::string os_read_regular_file(const char* path, long max_size, FileBytes& bytes);

// Hands Allegro's loader exactly these bytes. Null on failure, with `problem` saying why.
DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, std::string& problem);

// Shows the player one line that says why the game cannot go on. Allocates nothing.
void os_report_error(const char* line);

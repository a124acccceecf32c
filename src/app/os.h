// What differs between the systems the game runs on: the window driver, the stop requests that
// come from outside, reading a file safely, loading exactly the bytes that were checked, and
// telling the player why the game cannot start. One file per system implements it: os_linux.cpp
// and os_windows.cpp; the build picks the one it needs.
#pragma once

#include <allegro.h>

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

// From here on the system's stop requests (SIGTERM, SIGINT and SIGHUP on Linux) only call
// request_stop; nothing else happens inside them.
void os_catch_stop_requests();

// The reading loop of os_read_regular_file on every system: appends what `read_some(chunk,
// size)` gives (the count read, 0 at the end of the file, or -1 after setting `problem`) until the
// end of the file, or until there is more than `max_size`. Empty when all was read.
template <typename ReadSome>
std::string read_to_end(ReadSome read_some, long max_size, FileBytes& bytes) {
    std::string problem;
    unsigned char chunk[65536];
    for (;;) {
        const long got = read_some(chunk, sizeof chunk, problem);
        if (got < 0)
            return problem;
        if (got == 0)
            return "";
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (long(bytes.size()) > max_size)
            return "is larger than " + std::to_string(max_size / (1024 * 1024)) +
                   " MiB, too large for the game's datafile";
    }
}

// Reads the regular file at `path` into `bytes`, at most `max_size` bytes. Anything but a regular
// file is refused without being opened for reading. Empty when read, else what is wrong.
std::string os_read_regular_file(const char* path, long max_size, FileBytes& bytes);

// Hands Allegro's loader exactly these bytes. Null on failure, with `problem` saying why.
DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, std::string& problem);

// Shows the player one line that says why the game cannot go on.
void os_report_error(const std::string& line);

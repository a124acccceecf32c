// What differs between the systems the game runs on: the window driver, the stop requests that
// come from outside, the library's crash handlers, a display that goes away, the steps of reading
// a file, loading exactly the bytes that were checked, and telling the player why the game cannot
// start. One file per system implements it, os_linux.cpp and os_windows.cpp, and the build picks
// the one it needs; os_null.cpp implements it in standard C++ and Allegro alone, for the unit
// tests and the bench.
#pragma once

#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using FileBytes = std::vector<unsigned char>;

// The first thing the program does, before anything opens a file: a standard descriptor (input,
// output, error) that is closed is opened on the null device, so that no message of the program
// or of its libraries goes into a file or a connection that took its number; and a write past
// the file-size limit fails instead of ending the program.
void os_open_standard_files();

// Before Allegro starts: why the program cannot start on this system (Linux: no /proc, where
// the game finds its own folder and loads its datafile), else empty.
std::string os_start_problem();

// A file the system's libraries read as the window opens, which the player names (X11: the X
// authority, $XAUTHORITY or ~/.Xauthority), and what it is called; an empty path when none. Xlib
// would read a device or a FIFO there for ever: the game judges its kind first.
struct StartFile {
    std::string path;
    const char* what;
};
StartFile os_window_authority();

// The windowed graphics driver of this system.
int os_window_driver();

// Sets Allegro's windowed graphics mode of that size, as set_gfx_mode does, with its result.
// Where the display cannot share the game's frame memory (X11: a server in another IPC
// namespace, or across the network), the frames go through the connection instead; a segment
// that is shared is marked for removal once both sides hold it, so that none outlives the game.
int os_set_window_mode(int width, int height);

// Whether the game's window cannot be seen at all (iconified, unmapped).
bool os_window_hidden();

// Marks in `down` (KEY_MAX entries) the keys that are down on the keyboard itself, whichever
// window has the focus: the library releases every key when the focus leaves the window.
void os_keys_down(bool* down);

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
// display" (or, when the display is still there and the library itself failed, what failed),
// and so does an error the display reports for a request, named in one line; nothing else runs
// (there is nothing to save).
void os_catch_display_loss();

// Why the stack the system gives the program is too small for the game and its libraries
// (`least` bytes at the least), else empty.
std::string os_stack_problem(long least);

// Runs the library's start-up, `start`, with what the libraries write on stderr meanwhile held
// back: when it fails (a non-zero result) `said` gets those lines, joined by "; " and each once,
// for the game's own line; when it succeeds they are written out as they came.
int os_start_quietly(int (*start)(), std::string& said);

// Why no window can be opened, for when the library gives no reason; `error` is errno after the
// failure and `said` what the libraries said meanwhile (os_start_quietly). Empty when the display
// itself answers and the error is not one of its connection.
std::string os_display_problem(int error, const std::string& said);

// The files the game reads, in the small steps each system gives; the policy over them (what is
// refused, the messages, the size limit) is data/regular_file.h's. Each step that fails says why
// in the system's own words ("No such file or directory"), and the caller says what failed.

// The kinds of file the game tells apart.
enum class FileKind { regular, directory, fifo, character_device, block_device, socket, other };

// A file open for reading, as the system numbers it (Linux: a descriptor; Windows: a handle).
using OsFile = std::intptr_t;

// The kind of file `path` names, links followed. Empty when known, else why not.
std::string os_path_kind(const char* path, FileKind& kind);

// Opens the file at `path` for reading, without waiting for anything (a writer, a device) and
// without it becoming the program's terminal. Empty when open, else why not.
std::string os_open_for_reading(const char* path, OsFile& file);

// The kind of the file that is open, judged again: the name may have been pointed elsewhere
// since its kind was judged. Empty when known, else why not.
std::string os_open_file_kind(OsFile file, FileKind& kind);

// Reads at most `size` bytes of the open file into `into`: the count read, 0 at the end of the
// file, or -1 with `reason` saying why.
long os_read_some(OsFile file, unsigned char* into, std::size_t size, std::string& reason);

void os_close(OsFile file);

// The full path of the file `name` in the program's own folder, as the system names the program
// (UTF-8 on Linux; the active code page, UTF-8, on Windows). Empty when the path can be opened,
// else why not, with `path` as much of it as is known.
std::string os_path_beside_program(const char* name, std::string& path);

// Why the system cannot open a path this long, counted as the system counts it (Linux: bytes,
// PATH_MAX; Windows: UTF-16 units, MAX_PATH), giving the limit in that unit; else empty.
std::string os_path_limit_problem(const std::string& path);

// Hands Allegro's loader exactly these bytes. Null on failure, with `problem` saying why.
DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, std::string& problem);

// Shows the player one line that says why the game cannot go on. Allocates nothing.
void os_report_error(const char* line);

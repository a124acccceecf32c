// The game's one interface to the machine below it. Most of it differs between the systems the
// game runs on: the window driver, the stop requests that come from outside, the library's crash
// handlers, a display that goes away, the steps of reading a file, loading exactly the bytes that
// were checked, and showing the player a line. Each system implements that part, Linux in the
// os_linux_*.cpp files and Windows in the os_windows_*.cpp files (one per job), and the build
// picks the ones it needs; os_null.cpp implements it in standard C++ and Allegro alone, for the
// unit tests and the bench. The calls that wait, read the keyboard or allocate are Allegro's own
// on every system (os_allegro.cpp).
//
// A system file gives facts: what failed and the system's reason in its own words. The sentences
// the player reads are made above it, the same on every system.
#pragma once

#include <allegro.h>

#include <atomic>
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
// the game finds its own folder and loads its datafile), else empty. Windows marks the game as
// running there, for the setup and the uninstaller, which wait until it is closed.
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

// The colour depth the screen takes on a desktop of `desktop` bits for the game's 16-bit
// pictures to show in their colours: 16, or the desktop's own where the window driver cannot
// show a 16-bit screen there.
int os_screen_depth(int desktop);

// Why the window cannot show the game's colours on a desktop of `desktop` bits (X11: an 8-bit
// TrueColor display, whose fixed colours the driver draws a palette's colours into wrongly),
// else null.
const char* os_screen_colour_trouble(int desktop);

// Sets Allegro's windowed graphics mode of that size, as set_gfx_mode does, with its result.
// Where the display cannot share the game's frame memory (X11: a server in another IPC
// namespace, or across the network), the frames go through the connection instead; a segment
// that is shared is marked for removal once both sides hold it, so that none outlives the game.
int os_set_window_mode(int width, int height);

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
    void (*in_signal)(StopReason);  // notes a request, nothing more: safe inside a signal handler
    void (*request)(StopReason);    // a request, outside any signal context
    void (*past_deadline)();        // the program did not end in order in time: ends it at once
    int deadline_seconds;           // how long after a request the program may take to end in order
};

// The first thing the program does: from here to the exit, every stop request of the system is
// handed to `handlers.request`, outside any signal context, whatever the library installs; once one
// came, `handlers.past_deadline` runs when the program is still there after the deadline. Null when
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

// The most the stack the system gives the program can grow to, in bytes, where a limit the user
// sets can shrink it (Linux: the soft RLIMIT_STACK, for the main thread and each thread the
// libraries start); -1 where there is no such limit.
long long os_stack_limit();

// Runs the library's start-up, `start`, with what the libraries write on stderr meanwhile held
// back: when it fails (a non-zero result) `held` gets those bytes as they came, for the game's own
// line; when it succeeds they are written out as they came. errno is start's own after it.
int os_start_quietly(int (*start)(), std::string& held);

// The display server the window opens on, where the system has one the game connects to (X11);
// a null name where it has none and the library itself says why a window did not open.
struct DisplayServer {
    const char* name;     // X11: $DISPLAY, empty when unset
    int (*open_again)();  // connects and disconnects again: 0 when the server answers
};
DisplayServer os_display_server();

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

// The longest path the system opens, counted as the system counts it (Linux: bytes, PATH_MAX less
// its terminating null; Windows: UTF-16 units, MAX_PATH less its null), and the unit's name.
struct PathLimit {
    std::size_t longest;
    const char* unit;  // "bytes", "characters"
};
PathLimit os_path_limit();

// The length of `path` in the unit the system counts it in.
std::size_t os_path_length(const std::string& path);

// Why the program's own folder is not known.
enum class FolderTrouble {
    none,
    unknown,    // the system cannot say: `reason` says why
    too_long,   // its path is longer than os_path_limit()
    code_page,  // its name has letters the system's code page lacks
};

// The full path of the file `name` in the program's own folder, as the system names the program
// (UTF-8 on Linux; the active code page, UTF-8, on Windows), with `path` as much of it as is known
// on failure.
FolderTrouble os_path_beside_program(const char* name, std::string& path, std::string& reason);

// Why the checked bytes could not be loaded: the step that failed and what the system says.
struct LoadTrouble {
    enum Step {
        none,
        copy,        // the copy the loader reads could not be made: `reason`
        size_limit,  // the file-size limit is below the copy's size, past raising: `limit`
        load,        // Allegro's loader failed on the copy, leaving `error` (errno) behind
    };
    Step step = none;
    std::string reason;
    unsigned long long limit = 0;  // bytes
    int error = 0;
};

// Hands Allegro's loader exactly these bytes. Null on failure, with `trouble` saying why.
DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, LoadTrouble& trouble);

// Shows the player one line that says why the game cannot go on. Allocates nothing. The
// `path_size` bytes from `path_at` are a path the line names: where the line is shown in a box
// (Windows), that path is shortened in its middle when the box would not fit the screen.
void os_report_error(const char* line, std::size_t path_at = 0, std::size_t path_size = 0);

// How the player got the game on this system, for the advice the messages give.
enum class Shipping {
    zip_and_setup,  // Windows: a zip to extract, or a setup
    package,        // Linux: a package, or a tarball
};
Shipping os_shipping();

// The program's file as the player sees it beside ku32.dat: "chromafall.exe", "chromafall".
const char* os_program_file();

// The system's words for an errno value; "unknown error" for none.
const char* os_error_text(int error);

// The calls that wait, read the keyboard, allocate or tell of a moment the tests watch for: the
// program makes them through here, and the tests and the bench take them over at link time by
// their C names (GNU ld's --wrap: a test's __wrap_os_rest stands in for os_rest, and the bench's
// calls __real_os_rest after its own count). Allegro's own calls in os_allegro.cpp, save the two
// the system's file answers.
extern "C" {
void os_rest(unsigned int ms);
int os_poll_keyboard();
int os_keypressed();
int os_readkey();
void* os_malloc(std::size_t size);
void os_free(void* block);
BITMAP* os_create_bitmap(int w, int h);

// A frame has been sent to the screen.
void os_frame_presented();
// The board has settled: a piece has just been placed, or a clear has just finished.
void os_board_settled();

// Marks in `down` (KEY_MAX entries) the keys that are down on the keyboard itself, whichever
// window has the focus: the library releases every key when the focus leaves the window. The
// system's file answers it.
void os_keys_down(bool* down);
// The order of the key events, where the system has it (X11: each key event and each picture
// of the whole keyboard, as Xlib reads them from the server, with the server's auto-repeat made of
// presses alone). From the window's opening the key buffer takes new presses alone: a press of a
// key that was up, never a held key's repeat. A key down when the window opened counts as held
// until its release; what the library makes up when the focus leaves the window is no release,
// and when the focus comes back the keyboard's own state says which keys are down. The first
// call empties the buffer; later ones change nothing. False, with the buffer as it was, where
// the system has no such order. The system's file answers it.
bool os_follow_key_order();
// Whether the game's window cannot be seen at all (iconified, unmapped). The system's file
// answers it, from the display's own events where it can (Linux with the game's background
// manager: it asks the display again only after an event that can change the answer).
bool os_window_hidden();

// Sleeps while `*value` holds `seen`, woken when another thread changes it and calls
// os_wake_waiters (the tick wait: the timer thread moves `ticks`). Linux sleeps until the value
// moves; where the system gives no such sleep, in slices of 10 ms.
void os_wait_while(const std::atomic<int>* value, int seen);
// Sleeps until something may have changed for a window that cannot be seen: the display sent
// the window something, or a stop request came. Where the system cannot tell, for `most_ms`.
void os_wait_for_window(unsigned int most_ms);
}

// Wakes every thread in os_wait_while on `value`, which the caller has just changed. Safe on
// Allegro's timer thread.
void os_wake_waiters(std::atomic<int>* value);

// The game's own beat, once a step of a paced loop and once a tick of the title: what was drawn
// goes to the display, and input the library took in meanwhile gets handled. Nothing where the
// library's own background work does it (Windows, the null system, Linux when Allegro keeps its
// own manager).
void os_display_step();

// Whose background manager serves the window driver, for the bench: "the game's" (Linux, once
// the library has started it) or "Allegro's".
const char* os_background_manager();

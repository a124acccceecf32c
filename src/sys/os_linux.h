// What the Linux files give each other beyond os.h: the game's one line at once, the shared
// frame's requests on the display, the stop signals held back while a segment has no mark, and
// what the background manager is told.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>

#include <cstddef>

namespace os_linux {

// os_linux_files.cpp: writes all of `text`, however the descriptor takes it, or what it can.
void write_all(int fd, const char* text, std::size_t length);
// os_linux_files.cpp: writes the line where the game's lines go now (stderr, or the real one
// while the libraries' own words are held back).
void write_report(const char* line);

// os_linux_display.cpp: ends the process at once with one line on stderr (written as it is: the
// line is ours and plain ASCII), without the library's shut-down, which would run into Xlib from
// inside it.
[[noreturn]] void end_at_once(const char* line);
// os_linux_display.cpp: the connection the stop watcher looks at, from when the driver hands
// its display's input to the background manager until it takes it back before the display
// closes (null: none).
void watch_connection(Display* display);
// os_linux_display.cpp: the stop watcher's look, once a second: a connection that XCB has given
// up on, where no thread reports it, ends the program at once with its line.
void look_at_connection();
// os_linux_display.cpp: the MIT-SHM extension's request code on the game's display, whose
// refused frame is let go.
void watch_frame_requests(int request_code);
// os_linux_display.cpp: whether the server refused to attach the shared frame.
bool frame_refused();

// os_linux_signals.cpp: while one stands, the stop signals wait: this thread blocks them, and
// the watcher takes none until the last one ends, when it takes them at once. For the few calls
// between a system segment's creation and its removal mark, which a stop that ends the program
// at once must not come between.
class StopSignalsHeld {
   public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

   private:
    sigset_t saved_;
};

// os_linux_background.cpp: whether the manager in use is the game's (the library may keep its
// own).
bool own_background_manager();
// os_linux_waits.cpp: the manager's handlers have run, or a stop request has come: a sleeper on
// the hidden window wakes for it.
void window_news_came();
// os_linux_waits.cpp: a stop request has come; a sleeper on the hidden window wakes for it.
void background_stop_requested();
// os_linux_waits.cpp: from now on `note` sees each event of `type` on `display` as Xlib
// reads it from the connection, in the server's order (on whichever thread reads, under the
// driver's lock), after Xlib's own conversion. With the driver's lock held; once for each type.
void note_events(Display* display, int type, void (*note)(const XEvent&));
// os_linux_waits.cpp: the window is open; the manager notes the display's events that can
// change whether it is seen.
void background_window_opened();

}  // namespace os_linux

// Linux: the X display's errors and its loss, each ending the program at once with one line.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
#include <X11/Xlib-xcb.h>

#include "sys/os_linux.h"

namespace {

constexpr const char* lost_display_line = "chromafall: lost the connection to the display\n";

// Whether the display's socket still holds a connection: it does when the library gave up on
// it (out of memory, say) while the server is still there.
bool connection_still_open(Display* display) {
    const int fd = ConnectionNumber(display);
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

constexpr const char* out_of_memory_line =
    "chromafall: Xlib failed on the connection to the display: out of memory\n";

// Xlib gives up on the connection when its library runs out of memory too, the server still
// there. XCB keeps why it closed the connection, whichever thread ran out; errno says so only
// in the thread that did, and this may be another one, waiting for a reply. Xlib itself running
// out leaves only errno, and a server that went away may leave unread bytes behind, so errno
// counts with the connection still open.

int on_display_lost(Display* display) {
    const bool errno_says_so = errno == ENOMEM;
    if (display &&
        (xcb_connection_has_error(XGetXCBConnection(display)) == XCB_CONN_CLOSED_MEM_INSUFFICIENT ||
         (errno_says_so && connection_still_open(display))))
        os_linux::end_at_once(out_of_memory_line);
    os_linux::end_at_once(lost_display_line);
}

// The driver's connection while it is open, for the stop watcher's looks, and whether the last
// look found it given up.
std::mutex watched_lock;
xcb_connection_t* watched = nullptr;
bool given_up_at_last_look = false;

// How long an error waits for the connection to close with it. A desktop that ends (weston with
// Xwayland, say) takes its windows first, and with them the game's, whose next use is refused;
// then, some milliseconds later, the connection closes: the end of the desktop, not a refusal.
constexpr int going_away_ms = 2000;

int ms_since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Whether the connection closes within going_away_ms of an error: what the server sends meanwhile
// is read and let go, since the program ends either way. Another thread that meets the end first
// reports it through on_display_lost.
bool connection_going_away(Display* display) {
    if (xcb_connection_has_error(XGetXCBConnection(display)))
        return true;
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const int left = going_away_ms - ms_since(start);
        if (left <= 0)
            return false;
        const int ready = poll(&socket, 1, left);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char bytes[4096];
        const ssize_t got = recv(socket.fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
    }
}

// The MIT-SHM extension's request code on the game's display (0 until known), and whether the
// server refused to attach a shared frame: a refused frame's requests fail too, and are let go.
std::atomic<int> shm_request_code{0};
std::atomic<bool> shm_refused{false};
constexpr int shm_attach_request = 1;     // X_ShmAttach
constexpr int shm_attach_fd_request = 6;  // X_ShmAttachFd

// Keeps the bytes of a text that a terminal shows as they are; '?' for the others.
void keep_printable(char* text) {
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 32 || static_cast<unsigned char>(*c) > 126)
            *c = '?';
}

// Any error the display reports ends the game, named: after a refused request nothing the
// game draws or the library keeps can be trusted. Only a refused shared frame is let go: the
// window is then made again without it. Xlib's own handler would print five lines and call
// exit, whose shut-down runs into Xlib from inside its error.
int on_x_error(Display* display, XErrorEvent* error) {
    const int shm = shm_request_code;
    if (shm != 0 && error->request_code == shm &&
        (error->minor_code == shm_attach_request || error->minor_code == shm_attach_fd_request ||
         shm_refused)) {
        shm_refused = true;
        return 0;
    }
    if (connection_going_away(display))
        os_linux::end_at_once(lost_display_line);
    static char text[160], request[160], line[400];
    XGetErrorText(display, error->error_code, text, sizeof text);
    char number[16];
    std::snprintf(number, sizeof number, "%d", error->request_code);
    request[0] = '\0';
    if (error->request_code < 128)
        XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
    if (error->request_code == shm) {
        std::snprintf(number, sizeof number, "MIT-SHM.%d", error->minor_code);
        XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
    }
    if (!request[0])
        std::snprintf(request, sizeof request, "request %d.%d", error->request_code,
                      error->minor_code);
    keep_printable(text);
    keep_printable(request);
    std::snprintf(line, sizeof line, "chromafall: the display refused a request: %s (%s)\n", text,
                  request);
    os_linux::end_at_once(line);
}

int open_display_again() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XCloseDisplay(display);
    return 0;
}

}  // namespace

// The first of the threads that end the program says why; any other waits for the end.
void os_linux::end_at_once(const char* line) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            pause();
    write_report(line);
    _exit(1);
}

void os_linux::watch_connection(Display* display) {
    const std::lock_guard<std::mutex> held(watched_lock);
    watched = display ? XGetXCBConnection(display) : nullptr;
    given_up_at_last_look = false;
}

// XCB gives up on the connection when it cannot take in what the server sent (no memory for a
// reply, say), and a thread then waiting for that reply may wait for ever, inside Xlib and under
// Allegro's lock, where Xlib never gets to say so. Found given up at two looks in a row (Xlib,
// where it can, reports it in between), the program ends as when Xlib reports it.
void os_linux::look_at_connection() {
    const std::lock_guard<std::mutex> held(watched_lock);
    const int error = watched ? xcb_connection_has_error(watched) : 0;
    if (error != 0 && given_up_at_last_look)
        end_at_once(error == XCB_CONN_CLOSED_MEM_INSUFFICIENT ? out_of_memory_line
                                                              : lost_display_line);
    given_up_at_last_look = error != 0;
}

void os_linux::watch_frame_requests(int request_code) {
    shm_request_code = request_code;
}

bool os_linux::frame_refused() {
    return shm_refused;
}

// Xlib's own handler prints its message and calls exit, which runs Allegro's shut-down from
// whichever thread met the broken connection, while another may be drawing: that can abort or
// deadlock. Allegro sets no handler of its own, so this one stands from the start. A write to
// the dead connection must come back as an error for Xlib to see, not end the process by
// SIGPIPE; the program writes to no other pipe or socket than stderr.
void os_catch_display_loss() {
    signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(on_display_lost);
    XSetErrorHandler(on_x_error);
}

DisplayServer os_display_server() {
    const char* name = std::getenv("DISPLAY");
    return {name ? name : "", open_display_again};
}

// Asks a window to close as a window manager does when its close button is clicked: the
// WM_PROTOCOLS client message with WM_DELETE_WINDOW. Usage: wm_delete WINDOW-ID (on $DISPLAY).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool x_failed = false;

// Replaces Xlib's default handler, which would end the program; main reads the flag once the
// server has answered.
int note_x_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (*argv[1] == '\0' || *end != '\0' || id == 0) {
        std::fprintf(stderr, "wm_delete: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "wm_delete: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(note_x_error);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means the data is read from the longs in data.l, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected.
    const Status sent = XSendEvent(display, static_cast<Window>(id), False, NoEventMask, &event);
    // XSendEvent only queues the request, so a window that does not exist shows up as an error
    // during this round trip. It has to come before x_failed is read.
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent || x_failed) {
        std::fprintf(stderr, "wm_delete: cannot send to window %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Makes one request of the X server on $DISPLAY, as another program on the desktop would:
//   x_request destroy WINDOW-ID   destroys a window of another client (its next use of the
//                                 window is then an error the server reports to it)
//   x_request focus WINDOW-ID     gives a window the input focus
//   x_request focus pointer-root  lets the focus follow the pointer (PointerRoot)
//   x_request window NAME         maps a window of that name and keeps it until killed or
//                                 until the server goes
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool x_failed = false;

int note_x_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

bool window_id(const char* text, Window& id) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (*text == '\0' || *end != '\0' || value == 0)
        return false;
    id = static_cast<Window>(value);
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s destroy WINDOW-ID | focus WINDOW-ID | focus pointer-root | "
                 "window NAME\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return usage(argv[0]);
    const char* what = argv[1];
    const char* target = argv[2];
    Window id = None;
    const bool pointer_root = std::strcmp(target, "pointer-root") == 0;
    if (std::strcmp(what, "window") != 0 && !pointer_root && !window_id(target, id))
        return usage(argv[0]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_request: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(note_x_error);
    if (std::strcmp(what, "destroy") == 0) {
        XDestroyWindow(display, id);
    } else if (std::strcmp(what, "focus") == 0) {
        XSetInputFocus(display, pointer_root ? PointerRoot : id, RevertToPointerRoot, CurrentTime);
    } else if (std::strcmp(what, "window") == 0) {
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
        XStoreName(display, window, target);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(display, window, &hints);
        XMapWindow(display, window);
        XSync(display, False);
        if (x_failed)
            return 1;
        for (;;) {  // until killed, or until the server goes (Xlib then ends the program)
            XEvent event;
            XNextEvent(display, &event);
        }
    } else {
        XCloseDisplay(display);
        return usage(argv[0]);
    }
    XSync(display, False);
    XCloseDisplay(display);
    if (x_failed) {
        std::fprintf(stderr, "x_request: the server refused: %s %s\n", what, target);
        return 1;
    }
    return 0;
}

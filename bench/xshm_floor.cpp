// The floor of the window figures: what presenting a game's frames costs at the least, written by
// hand on Xlib and MIT-SHM, with no library in between. A 640x480 window whose picture lives in
// memory shared with the server; 50 times a second, on an absolute clock, it changes a small
// area of the picture (a block that moves, as a falling piece does) and sends only that area
// (XShmPutImage of the old and the new place), then sleeps until the next tick. It reads the
// events of its window only when the connection has some. Prints "playing" once the window is up
// and runs until it is stopped.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int block = 32;
constexpr long tick_ns = 1000000000L / 50;

void fill(XImage* image, int x, int y, int w, int h, unsigned long pixel) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            XPutPixel(image, column, row, pixel);
}

void next_tick(timespec& at) {
    at.tv_nsec += tick_ns;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_nsec -= 1000000000L;
        at.tv_sec += 1;
    }
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xshm_floor: cannot open the display\n");
        return 1;
    }
    if (!XShmQueryExtension(display)) {
        std::fprintf(stderr, "xshm_floor: the display has no MIT-SHM\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "xshm_floor");
    XSelectInput(display, window, ExposureMask | KeyPressMask | StructureNotifyMask);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment,
                                    width, height);
    if (!image) {
        std::fprintf(stderr, "xshm_floor: no shared image\n");
        return 1;
    }
    segment.shmid =
        shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        std::fprintf(stderr, "xshm_floor: shmget: %s\n", std::strerror(errno));
        return 1;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // goes with the last process that holds it
    const GC gc = XCreateGC(display, window, 0, nullptr);
    const unsigned long back =
        0x103020 & (visual->red_mask | visual->green_mask | visual->blue_mask);
    fill(image, 0, 0, width, height, back);
    XMapWindow(display, window);
    for (;;) {  // until the window shows
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
    XFlush(display);
    std::printf("playing\n");
    std::fflush(stdout);

    const unsigned long piece = visual->red_mask;
    int x = 0, y = 0;
    timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    for (;;) {
        // The events, only those the connection has (XPending reads without waiting).
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose)
                XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
        }
        // One step: the block moves down by two pixels, and from the top again at the bottom.
        fill(image, x, y, block, block, back);
        XShmPutImage(display, window, gc, image, x, y, x, y, block, block, False);
        y += 2;
        if (y + block > height) {
            y = 0;
            x = (x + block) % width;
        }
        fill(image, x, y, block, block, piece);
        XShmPutImage(display, window, gc, image, x, y, x, y, block, block, False);
        XFlush(display);
        next_tick(at);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
}

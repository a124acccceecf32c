// Preloaded into the game: its Nth call of XSync (CHROMAFALL_GIVE_UP_AT, from 1; none when unset)
// finds the connection given up, as XCB leaves it when it has no memory for a reply, and waits
// for ever, as XCB's wait for that reply then does: inside Xlib, under whatever lock the caller
// holds, with nothing left to tell Xlib. Every other call is Xlib's own.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

using Sync = int (*)(Display*, Bool);
std::atomic<long> calls{0};

}  // namespace

extern "C" int XSync(Display* display, Bool discard) {
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "XSync"));
    static const char* at = std::getenv("CHROMAFALL_GIVE_UP_AT");
    if (at && calls.fetch_add(1) + 1 == std::strtol(at, nullptr, 10)) {
        // XCB's own mark: its has_error is the first field of the connection (xcb_conn.c).
        *reinterpret_cast<int*>(XGetXCBConnection(display)) = XCB_CONN_CLOSED_MEM_INSUFFICIENT;
        for (;;)
            pause();
    }
    return real(display, discard);
}

// Linux: what the game sleeps on (a value, through the kernel's futex; the hidden window, until
// the display sends it something), whether the window can be seen, from the display's own
// events, and those events as Xlib reads them.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
#include <X11/Xproto.h>

#include "sys/allegro_private.h"
#include "sys/os_linux.h"

// Xlib's hook on the conversion of one type of event from the wire (declared in Xlibint.h, which
// is not for programs): the game notes the key events, and those that can change whether its
// window is seen.
extern "C" Bool (*XESetWireToEvent(Display* display, int event_number,
                                   Bool (*proc)(Display*, XEvent*, xEvent*)))(Display*, XEvent*,
                                                                              xEvent*);

namespace {

// --- Sleeping on a value: the kernel's futex, woken by the thread that changes it -----------

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "a futex waits on the int itself");

int* word_of(const std::atomic<int>* value) {
    return reinterpret_cast<int*>(const_cast<std::atomic<int>*>(value));
}

// Sleeps while *value holds `seen`, at most `most_ms` when that is not negative.
void futex_wait(const std::atomic<int>* value, int seen, int most_ms) {
    timespec limit{most_ms / 1000, (most_ms % 1000) * 1000000L};
    syscall(SYS_futex, word_of(value), FUTEX_WAIT_PRIVATE, seen, most_ms < 0 ? nullptr : &limit,
            nullptr, 0);
}

void futex_wake(std::atomic<int>* value) {
    syscall(SYS_futex, word_of(value), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Bumped after every run of the handlers and after every stop request: what a sleeper on the
// window waits for.
std::atomic<int> window_news{0};

// Bumped whenever Xlib reads an event that can change whether the window can be seen.
std::atomic<int> sight_changes{0};

// --- Events noted as Xlib reads them --------------------------------------------------------

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
// Xlib's own conversions of the events noted, which run before the game's note of each.
WireToEvent converters[LASTEvent] = {};
void (*notes[LASTEvent])(const XEvent&) = {};

Bool convert_and_note(Display* display, XEvent* event, xEvent* wire) {
    const int type = wire->u.u.type & 0x7f;
    const Bool queued = converters[type] ? converters[type](display, event, wire) : False;
    if (queued && notes[type])
        notes[type](*event);
    return queued;
}

// --- What the display says of the window being seen -----------------------------------------

constexpr int sight_events[] = {MapNotify, UnmapNotify, ReparentNotify, VisibilityNotify};
bool sight_watched = false;

void note_sight_change(const XEvent&) {
    sight_changes += 1;
}

// The answer of the last look at the window, and the count of changes it was made after.
bool last_hidden = false;
int looked_at_changes = -1;

}  // namespace

void os_linux::window_news_came() {
    window_news += 1;
    futex_wake(&window_news);
}

void os_linux::background_stop_requested() {
    window_news_came();
}

void os_linux::note_events(Display* display, int type, void (*note)(const XEvent&)) {
    notes[type] = note;
    converters[type] = XESetWireToEvent(display, type, convert_and_note);
}

// Called with the window open: Xlib notes every event that can change whether the window is seen
// (mapped, unmapped, given a new parent, its visibility changed), and the drawing window reports
// changes of its visibility too (the driver selects the structure events of both its windows).
void os_linux::background_window_opened() {
    if (!os_linux::own_background_manager() || sight_watched)
        return;
    XLOCK();
    Display* display = _xwin.display;
    if (display && _xwin.window != None) {
        for (int type : sight_events)
            os_linux::note_events(display, type, note_sight_change);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, _xwin.window, &attributes))
            XSelectInput(display, _xwin.window, attributes.your_event_mask | VisibilityChangeMask);
        sight_watched = true;
    }
    XUNLOCK();
}

bool os_window_hidden() {
    const bool asked_by_events = os_linux::own_background_manager() && sight_watched;
    const int changes = sight_changes;
    if (asked_by_events && changes == looked_at_changes)
        return last_hidden;
    XLOCK();
    XWindowAttributes attributes;
    const bool hidden = _xwin.display && _xwin.window != None &&
                        XGetWindowAttributes(_xwin.display, _xwin.window, &attributes) &&
                        attributes.map_state != IsViewable;
    XUNLOCK();
    last_hidden = hidden;
    looked_at_changes = changes;
    if (asked_by_events)
        os_display_step();  // the answer came on the connection, perhaps with input behind it
    return hidden;
}

// The title learns of a change from the events the manager handles; where the library's own
// manager runs, nothing tells it, and it looks again after `most_ms`.
void os_wait_for_window(unsigned int most_ms) {
    if (!os_linux::own_background_manager()) {
        rest(most_ms);
        return;
    }
    const int seen = window_news;
    // A look now and then all the same, should a change come that no event tells of.
    constexpr int longest_ms = 1000;
    futex_wait(&window_news, seen, longest_ms);
}

void os_wait_while(const std::atomic<int>* value, int seen) {
    while (value->load() == seen)
        futex_wait(value, seen, -1);
}

void os_wake_waiters(std::atomic<int>* value) {
    futex_wake(value);
}

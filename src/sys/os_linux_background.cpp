// Linux: the game's own background manager for Allegro's X11 driver (what the game sleeps on, and
// what the hidden title learns from the display: os_linux_waits.cpp).
//
// Allegro's X11 system driver hands the work it does in the background (the X input handler:
// keys, the close button, focus changes, a redraw of the window) to a background manager, which
// the library reaches through one exported object. The library's own manager wakes every
// millisecond and runs the handler every 10 ms, a round trip to the server each time, whatever
// the display sent. The program defines that object itself, and the library takes the program's
// definition (as it takes the program's shmget): this manager's thread sleeps in poll() on the
// display's connection and runs the handler when the server has sent something, or when the
// game's own step finds input that another thread took in from the connection. What the game
// draws goes out at its own steps (os_display_step). Allegro's timer thread is untouched.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "sys/allegro_private.h"
#include "sys/os.h"
#include "sys/os_linux.h"

namespace {

// --- The manager ----------------------------------------------------------------------------

constexpr int most_handlers = 16;  // as many as the library's own manager holds

// Whether the library runs this manager: it called init, and the driver points at this object.
std::atomic<bool> started{false};

pthread_t thread{};
std::atomic<bool> alive{false};
int wake_fd = -1;  // an eventfd: a write wakes the thread

// The handlers and the library's "interrupts disabled" count, under `lock`; the thread runs the
// handlers only while the count is 0, as the library's own manager does.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t enabled = PTHREAD_COND_INITIALIZER;
int disabled_count = 0;
bg_func handlers[most_handlers] = {};

void wake_thread() {
    const std::uint64_t one = 1;
    if (wake_fd >= 0)
        while (write(wake_fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
}

bool any_handler() {
    for (bg_func f : handlers)
        if (f)
            return true;
    return false;
}

// The display the handlers serve, once the driver has opened it and registered its handler.
Display* watched_display() {
    return any_handler() ? _xwin.display : nullptr;
}

// Runs every handler, as the library's manager does (with `lock` held and interrupts enabled).
// Whether input is still waiting in Xlib's queue afterwards (the driver's handler takes at most
// a batch at a time).
bool run_handlers() {
    pthread_mutex_lock(&lock);
    while (disabled_count > 0)
        pthread_cond_wait(&enabled, &lock);
    for (bg_func f : handlers)
        if (f)
            f(1);
    bool more = false;
    if (Display* display = watched_display()) {
        XLOCK();
        more = XEventsQueued(display, QueuedAlready) > 0;
        XUNLOCK();
    }
    pthread_mutex_unlock(&lock);
    os_linux::window_news_came();
    return more;
}

// The thread sleeps in poll() on its own copy of the display's descriptor, so that the driver
// closing the display never leaves it polling a number that something else may take.
void* manage(void*) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Display* watching = nullptr;
    int watched_fd = -1;
    bool run = false;
    while (alive) {
        pthread_mutex_lock(&lock);
        Display* wanted = watched_display();
        pthread_mutex_unlock(&lock);
        if (wanted != watching) {
            if (watched_fd >= 0)
                close(watched_fd);
            watched_fd = wanted ? fcntl(ConnectionNumber(wanted), F_DUPFD_CLOEXEC, 3) : -1;
            watching = watched_fd >= 0 ? wanted : nullptr;
            run = watching != nullptr;  // whatever came before the thread looked
        }
        if (run) {
            run = run_handlers();
            continue;
        }
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {watched_fd, POLLIN, 0}};
        const int ready = poll(fds, watched_fd >= 0 ? 2 : 1, -1);
        if (ready < 0)
            continue;  // EINTR; every signal is blocked here, though
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            while (read(wake_fd, &count, sizeof count) < 0 && errno == EINTR) {
            }
            run = watching != nullptr;
        }
        if (watched_fd >= 0 && fds[1].revents) {
            run = true;
            // A connection that has ended reads as ready for ever: the handler meets the end
            // (and the lost display ends the game); if it did not, the thread stops watching.
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                run_handlers();
                run = false;
                close(watched_fd);
                watched_fd = -1;
                watching = nullptr;
                pthread_mutex_lock(&lock);
                for (bg_func& f : handlers)
                    f = nullptr;  // nothing left to serve
                pthread_mutex_unlock(&lock);
            }
        }
    }
    if (watched_fd >= 0)
        close(watched_fd);
    return nullptr;
}

int manager_init() {
    pthread_mutex_lock(&lock);
    for (bg_func& f : handlers)
        f = nullptr;
    disabled_count = 0;
    pthread_mutex_unlock(&lock);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0)
        return -1;
    alive = true;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The handlers run Xlib and the driver's keyboard code: a stack of the system's default size,
    // as the library's own manager has.
    const int failed = pthread_create(&thread, &attributes, manage, nullptr);
    pthread_attr_destroy(&attributes);
    if (failed) {
        alive = false;
        close(wake_fd);
        wake_fd = -1;
        return -1;
    }
    started = true;
    return 0;
}

void manager_exit() {
    if (!alive)
        return;
    alive = false;
    wake_thread();
    pthread_join(thread, nullptr);
    close(wake_fd);
    wake_fd = -1;
    started = false;
}

int manager_register(bg_func f) {
    pthread_mutex_lock(&lock);
    int free_slot = -1;
    for (int i = 0; i < most_handlers && free_slot < 0; ++i)
        if (!handlers[i])
            free_slot = i;
    if (free_slot >= 0)
        handlers[free_slot] = f;
    pthread_mutex_unlock(&lock);
    os_linux::watch_connection(_xwin.display);  // open by now
    wake_thread();                              // a new handler may bring a display to watch
    return free_slot >= 0 ? 0 : -1;
}

int remove_handler(bg_func f) {
    for (bg_func& slot : handlers)
        if (slot == f) {
            slot = nullptr;
            return 0;
        }
    return -1;
}

// A handler can end the program and so come here from inside the thread's own run (the library
// says so of its X handler), with `lock` already held there.
int manager_unregister(bg_func f) {
    os_linux::watch_connection(nullptr);  // the display is about to close
    int result;
    if (alive && pthread_equal(pthread_self(), thread)) {
        result = remove_handler(f);
    } else {
        pthread_mutex_lock(&lock);
        result = remove_handler(f);
        pthread_mutex_unlock(&lock);
        wake_thread();  // the display it served is about to close: stop watching it
    }
    return result;
}

void manager_enable() {
    pthread_mutex_lock(&lock);
    if (--disabled_count == 0)
        pthread_cond_signal(&enabled);
    pthread_mutex_unlock(&lock);
}

void manager_disable() {
    pthread_mutex_lock(&lock);
    ++disabled_count;
    pthread_mutex_unlock(&lock);
}

int manager_disabled() {
    return disabled_count;
}

}  // namespace

// The object the library's X11 system driver takes as its background manager.
struct bg_manager _bg_man_pthreads = {
    1,  // multi-threaded: the handlers run in a thread, the driver locks around its X calls
    manager_init,
    manager_exit,
    manager_register,
    manager_unregister,
    manager_enable,
    manager_disable,
    manager_disabled,
};

// The library may have been linked so that it keeps its own manager (statically, or bound to
// itself), and then the game asks as it always did.
bool os_linux::own_background_manager() {
    return started && _unix_bg_man == &_bg_man_pthreads;
}

const char* os_background_manager() {
    return os_linux::own_background_manager() ? "the game's" : "Allegro's";
}

// What the game drew goes to the server, and input that Xlib took in from the connection on
// another call (the answer to a question of the game's) is handed to the manager's thread, which
// the connection no longer wakes for it.
void os_display_step() {
    if (!os_linux::own_background_manager())
        return;
    XLOCK();
    bool waiting = false;
    if (_xwin.display) {
        XFlush(_xwin.display);
        waiting = XEventsQueued(_xwin.display, QueuedAfterReading) > 0;
    }
    XUNLOCK();
    if (waiting)
        wake_thread();
}

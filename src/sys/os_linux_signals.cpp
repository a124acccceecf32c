// Linux: the stop signals and their watcher, and the library's crash handlers taken back.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "sys/os.h"
#include "sys/os_linux.h"

namespace {

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

// What the game does with them; set once, before the first signal can come.
StopHandlers game_handlers{};

StopReason reason_of(int signal_number) {
    return signal_number == SIGINT ? StopReason::interrupt : StopReason::stop;
}

// The signals of a crash, and SIGQUIT, which asks for a core: Allegro's handlers for them shut
// the library down inside the fault, which can deadlock; the system's own end is at once.
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// A fallback only: the stop signals are blocked in every thread, and the watcher takes them.
void on_stop_signal(int signal_number) {
    if (game_handlers.in_signal)
        game_handlers.in_signal(reason_of(signal_number));
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : stop_signals)
        sigaddset(&set, signal_number);
    return set;
}

void take_stop_signals() {
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : stop_signals)
        sigaction(signal_number, &action, nullptr);
}

// Held while a StopSignalsHeld stands; the watcher holds it while it hands a signal on.
pthread_mutex_t stops_held = PTHREAD_MUTEX_INITIALIZER;

// Hands a stop on once no StopSignalsHeld stands, and wakes the hidden title's sleep for it.
void hand_on(void (*call)(StopReason), StopReason why) {
    pthread_mutex_lock(&stops_held);
    call(why);
    pthread_mutex_unlock(&stops_held);
    os_linux::background_stop_requested();
}

void past_deadline() {
    pthread_mutex_lock(&stops_held);
    game_handlers.past_deadline();
    pthread_mutex_unlock(&stops_held);
}

// Takes the stop signals one by one, in a thread of its own, outside any signal context. Once
// one has come, the program has stop_deadline_seconds to end in order; then it ends at once. A
// library can deadlock under the game (Xlib waiting for a reply that a failed allocation lost,
// while the game waits for Allegro's lock), and a stopped program must not linger. Until a stop
// signal comes it looks at the display's connection once a second
// (os_linux::look_at_connection), which a thread deadlocked inside Xlib never reports.
void* watch_stop_signals(void*) {
    const sigset_t set = stop_set();
    const timespec look_every = {1, 0};
    int signal_number = -1;
    while (signal_number <= 0) {
        signal_number = sigtimedwait(&set, nullptr, &look_every);
        if (signal_number < 0 && errno == EAGAIN)
            os_linux::look_at_connection();
    }
    hand_on(game_handlers.request, reason_of(signal_number));
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += game_handlers.deadline_seconds;
    for (;;) {
        timespec now, left;
        clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = deadline.tv_sec - now.tv_sec;
        left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_sec -= 1;
            left.tv_nsec += 1000000000L;
        }
        if (left.tv_sec < 0)
            past_deadline();
        const int next = sigtimedwait(&set, nullptr, &left);
        if (next > 0)
            hand_on(game_handlers.request, reason_of(next));
    }
    return nullptr;
}

}  // namespace

os_linux::StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    pthread_mutex_lock(&stops_held);
}

os_linux::StopSignalsHeld::~StopSignalsHeld() {
    pthread_mutex_unlock(&stops_held);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

// The stop signals are blocked before any other thread exists, so every thread inherits the
// block (Allegro's own threads block every signal as well) and only the watcher takes them:
// neither Allegro's handlers, which it installs in allegro_init and puts back in allegro_exit,
// nor a signal in the middle of a library call can run anything of the library's.
const char* os_catch_stop_requests(const StopHandlers& handlers) {
    game_handlers = handlers;
    take_stop_signals();
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);  // it only waits; keeps to tight limits
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t watcher;
    const int failed = pthread_create(&watcher, &attributes, watch_stop_signals, nullptr);
    pthread_attr_destroy(&attributes);
    if (failed) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the handlers alone, then
        return std::strerror(failed);
    }
    return nullptr;
}

void os_drop_library_handlers() {
    for (int signal_number : crash_signals)
        signal(signal_number, SIG_DFL);
    take_stop_signals();
}

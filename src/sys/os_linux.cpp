// Linux: X11's windowed driver and the window's name and icons, POSIX signals, POSIX files and an
// in-memory file for the loader.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
#include <X11/Xatom.h>
#include <xalleg.h>

#include "sys/os_linux_xwin.h"
// The window's icons, drawn at build time as the desktop icons are: window_icon_xpm, the picture
// Allegro gives the window (X11's old two-colour-mask kind), and window_icon_argb, the
// full-colour _NET_WM_ICON property.
#include "window_icon.h"

namespace {

// The window's WM_CLASS: the instance name and the class, which the desktop entry's
// StartupWMClass names.
constexpr const char* wm_instance = "chromafall";
constexpr const char* wm_class = CHROMAFALL_WM_CLASS;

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
    if (game_handlers.note)
        game_handlers.note(reason_of(signal_number));
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : stop_signals)
        sigaddset(&set, signal_number);
    return set;
}

void take_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : stop_signals)
        sigaction(signal_number, &action, nullptr);
}

// Takes the stop signals one by one, in a thread of its own, outside any signal context. Once
// one has come, the program has stop_deadline_seconds to end in order; then it ends at once. A
// library can deadlock under the game (Xlib waiting for a reply that a failed allocation lost,
// while the game waits for Allegro's lock), and a stopped program must not linger.
void* watch_stop_signals(void*) {
    const sigset_t set = stop_set();
    int signal_number = 0;
    while (sigwait(&set, &signal_number) != 0) {
    }
    game_handlers.came(reason_of(signal_number));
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
            game_handlers.overdue();
        const int next = sigtimedwait(&set, nullptr, &left);
        if (next > 0)
            game_handlers.came(reason_of(next));
    }
    return nullptr;
}

int on_display_lost(Display*) {
    static const char line[] = "chromafall: lost the connection to the display\n";
    const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(1);
}

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::regular;
    if (S_ISDIR(mode))
        return FileKind::directory;
    if (S_ISFIFO(mode))
        return FileKind::fifo;
    if (S_ISCHR(mode))
        return FileKind::character_device;
    if (S_ISBLK(mode))
        return FileKind::block_device;
    if (S_ISSOCK(mode))
        return FileKind::socket;
    return FileKind::other;
}

std::string error_text(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

int os_window_driver() {
    return GFX_AUTODETECT_WINDOWED;  // a window, whatever X11 offers
}

void os_prepare_window() {
    xwin_set_window_name(wm_instance, wm_class);
    // Allegro reads the picture again whenever it opens a window, and writes none of it.
    allegro_icon = const_cast<char**>(window_icon_xpm);
}

void os_window_opened() {
    XLOCK();
    Display* display = _xwin.display;
    const Window window = _xwin.wm_window != None ? _xwin.wm_window : _xwin.window;
    if (display && window != None) {
        const unsigned long pid = static_cast<unsigned long>(getpid());
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        // A process id means something only with the machine it runs on.
        char host[256] = "";
        if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
            char* names[] = {host};
            XTextProperty text;
            if (XStringListToTextProperty(names, 1, &text)) {
                XSetWMClientMachine(display, window, &text);
                XFree(text.value);
            }
        }
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL,
                        32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(window_icon_argb),
                        static_cast<int>(sizeof window_icon_argb / sizeof window_icon_argb[0]));
        XFlush(display);
    }
    XUNLOCK();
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

// Xlib's own handler prints its message and calls exit, which runs Allegro's shut-down from
// whichever thread met the broken connection, while another may be drawing: that can abort or
// deadlock. Allegro sets no handler of its own, so this one stands from the start. A write to
// the dead connection must come back as an error for Xlib to see, not end the process by
// SIGPIPE; the program writes to no other pipe or socket than stderr.
void os_catch_display_loss() {
    signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(on_display_lost);
}

// The main thread's stack can grow up to the soft limit, and each thread the libraries start
// gets as much by default.
std::string os_stack_problem(long least) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= rlim_t(least))
        return "";
    return "the stack limit of " + std::to_string(limit.rlim_cur / 1024) +
           " KiB is too small; the game needs at least " + std::to_string(least / 1024) +
           " KiB (ulimit -s)";
}

// A server that is going away may still answer the check below after it has refused or dropped
// the library's own connection: the library's error then tells.
std::string os_display_problem(int error) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "no display to open a window on";
    switch (error) {
        case ENOENT:  // its socket is gone
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN:
        case EPIPE:
            return std::string("cannot connect to the display ") + name + ": " +
                   std::strerror(error);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::string("cannot connect to the display ") + name;
    XCloseDisplay(display);
    return "";
}

// The kernel's own name of the program file, however long: it refuses one that would not fit
// PATH_MAX, which no file can be opened by either.
std::string os_path_beside_program(const char* name, std::string& path) {
    std::string program(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", &program[0], program.size());
        if (n < 0) {
            path = name;
            if (errno == ENAMETOOLONG)
                return "the program's folder has a path longer than " +
                       std::to_string(PATH_MAX - 1) + " bytes";
            return error_text("cannot find the program's folder", errno);
        }
        if (std::size_t(n) < program.size()) {
            program.resize(std::size_t(n));
            break;
        }
        program.resize(program.size() * 2);
    }
    path = program.substr(0, program.rfind('/') + 1) + name;
    return os_path_limit_problem(path);
}

std::string os_path_limit_problem(const std::string& path) {
    // PATH_MAX counts the terminating null.
    if (path.size() > std::size_t(PATH_MAX - 1))
        return "path longer than " + std::to_string(PATH_MAX - 1) + " bytes";
    return "";
}

std::string os_path_kind(const char* path, FileKind& kind) {
    struct stat info;
    if (stat(path, &info) != 0)
        return std::strerror(errno);
    kind = kind_of(info.st_mode);
    return "";
}

// O_NONBLOCK: opening a FIFO waits for a writer without it.
std::string os_open_for_reading(const char* path, OsFile& file) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    file = fd;
    return "";
}

std::string os_open_file_kind(OsFile file, FileKind& kind) {
    struct stat info;
    if (fstat(int(file), &info) != 0)
        return std::strerror(errno);
    kind = kind_of(info.st_mode);
    return "";
}

long os_read_some(OsFile file, unsigned char* into, std::size_t size, std::string& reason) {
    ssize_t got;
    do
        got = read(int(file), into, size);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        reason = std::strerror(errno);
    return long(got);
}

void os_close(OsFile file) {
    close(int(file));
}

// Allegro loads only by name. It is handed the very bytes that were checked, in a file of this
// process's own: nothing can change them in between, and Allegro never reads the name from the
// disk, whose characters its own file-name rules would treat specially.
DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, std::string& problem) {
    const int fd = memfd_create("ku32.dat", MFD_CLOEXEC);
    if (fd < 0) {
        problem = error_text("cannot make a copy to load", errno);
        return nullptr;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            problem = error_text("cannot make a copy to load", errno);
            close(fd);
            return nullptr;
        }
        done += std::size_t(put);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    errno = 0;
    DATAFILE* data = load_datafile(name);
    if (!data)
        problem = std::string("Allegro cannot load it: ") +
                  (errno ? std::strerror(errno) : "unknown error");
    close(fd);
    return data;
}

void os_report_error(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Linux: X11's windowed driver and the window's name and icons, POSIX signals, POSIX files and an
// in-memory file for the loader.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XShm.h>
#include <xalleg.h>
#include <xcb/shm.h>

#include "sys/os_linux.h"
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
    game_handlers.request(reason_of(signal_number));
    background_stop_requested();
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
            game_handlers.past_deadline();
        const int next = sigtimedwait(&set, nullptr, &left);
        if (next > 0) {
            game_handlers.request(reason_of(next));
            background_stop_requested();
        }
    }
    return nullptr;
}

// Where the game's lines go: stderr, or the real one while the libraries' own words are held
// back (os_start_quietly).
std::atomic<int> report_fd{STDERR_FILENO};

void write_all(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        text += written;
        length -= std::size_t(written);
    }
}

// Ends the process at once with one line on stderr (written as it is: the line is ours and
// plain ASCII), without the library's shut-down, which would run into Xlib from inside it.
[[noreturn]] void end_at_once(const char* line) {
    write_all(report_fd, line, std::strlen(line));
    _exit(1);
}

// Whether the display's socket still holds a connection: it does when the library gave up on
// it (out of memory, say) while the server is still there.
bool connection_still_open(Display* display) {
    const int fd = ConnectionNumber(display);
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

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
        end_at_once("chromafall: Xlib failed on the connection to the display: out of memory\n");
    end_at_once("chromafall: lost the connection to the display\n");
}

// The MIT-SHM extension's request code on the game's display (0 until known), and whether the
// server refused to attach a shared frame: a refused frame's requests fail too, and are let go.
std::atomic<int> shm_request_code{0};
std::atomic<bool> shm_refused{false};
constexpr int shm_attach_request = 1;     // X_ShmAttach
constexpr int shm_attach_fd_request = 6;  // X_ShmAttachFd
// Whether the server takes the frame as a descriptor (MIT-SHM 1.2): the frame is then an
// in-memory file (see shmget below).
std::atomic<bool> frame_by_file{false};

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
    end_at_once(line);
}

// Allegro's X11 driver shares frame memory with the display only when DISPLAY names a local
// one (":0", "unix:0"): for a second try, the mode is set with a name of another form, which
// nothing opens (the display is open already), and the name is put back.
int set_mode_without_shared_memory(int width, int height) {
    const char* name = std::getenv("DISPLAY");
    const std::string saved = name ? name : "";
    const std::string other = "no-shared-memory" + saved;
    setenv("DISPLAY", other.c_str(), 1);
    const int result = set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0);
    if (name)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    return result;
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

}  // namespace

// A descriptor is opened on the null device only where none is; if even that fails, on the root
// folder as a path alone, which takes the number and refuses every read and write.
void os_open_standard_files() {
    // A write past the file-size limit (a message into a file under ulimit -f) fails with EFBIG
    // instead of ending the program by SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0)
            opened = open("/", O_PATH);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

StartFile os_window_authority() {
    if (const char* named = std::getenv("XAUTHORITY"); named && *named)
        return {named, "the X authority"};
    if (const char* home = std::getenv("HOME"); home && *home)
        return {std::string(home) + "/.Xauthority", "the X authority"};
    return {"", "the X authority"};
}

std::string os_start_problem() {
    char exe[16];
    if (readlink("/proc/self/exe", exe, sizeof exe) < 0)
        return std::string(
                   "the game needs /proc to find its folder and load its datafile, and "
                   "/proc/self/exe cannot be read: ") +
               std::strerror(errno);
    return "";
}

int os_window_driver() {
    return GFX_AUTODETECT_WINDOWED;  // a window, whatever X11 offers
}

// Allegro's X11 driver copies a 16-bit screen into a 15-bit window as if it were 15-bit and into
// an 8-bit one as black.
int os_screen_depth(int desktop) {
    return desktop == 8 || desktop == 15 ? desktop : 16;
}

// The driver attaches the shared frame (made by the game's own shmget below) and waits for the
// server's answer before it returns; an answer that refuses it lands in on_x_error, and the mode
// is set again without it.
int os_set_window_mode(int width, int height) {
    XLOCK();
    int code = 0, event = 0, error = 0;
    if (_xwin.display && XQueryExtension(_xwin.display, "MIT-SHM", &code, &event, &error)) {
        shm_request_code = code;
        int major = 0, minor = 0;
        Bool pixmaps = False;
        frame_by_file = XShmQueryVersion(_xwin.display, &major, &minor, &pixmaps) &&
                        (major > 1 || (major == 1 && minor >= 2));
    }
    XUNLOCK();
    int result = set_gfx_mode(os_window_driver(), width, height, 0, 0);
    if (result == 0 && shm_refused)
        result = set_mode_without_shared_memory(width, height);
    if (result == 0) {
        XLOCK();
        XSync(_xwin.display, False);  // a refused request of the mode's own is named here
        XUNLOCK();
    }
    return result;
}

// The X server's own key state, read through the driver's table from X key codes to Allegro's.
void os_keys_down(bool* down) {
    for (int k = 0; k < KEY_MAX; ++k)
        down[k] = false;
    char keys[32] = {0};
    XLOCK();
    if (_xwin.display)
        XQueryKeymap(_xwin.display, keys);
    XUNLOCK();
    for (int code = 0; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        const int scancode = _xwin.keycode_to_scancode[code];
        if (scancode > 0 && scancode < KEY_MAX)
            down[scancode] = true;
    }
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
    background_window_opened();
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
    XSetErrorHandler(on_x_error);
}

// The main thread's stack can grow up to the soft limit, and each thread the libraries start
// gets as much by default.
long long os_stack_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long long>(limit.rlim_cur);
}

namespace {

int open_display_again() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XCloseDisplay(display);
    return 0;
}

}  // namespace

DisplayServer os_display_server() {
    const char* name = std::getenv("DISPLAY");
    return {name ? name : "", open_display_again};
}

// The kernel's own name of the program file, however long: it refuses one that would not fit
// PATH_MAX, which no file can be opened by either.
FolderTrouble os_path_beside_program(const char* name, std::string& path, std::string& reason) {
    std::string program(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", &program[0], program.size());
        if (n < 0) {
            path = name;
            if (errno == ENAMETOOLONG)
                return FolderTrouble::too_long;
            reason = std::strerror(errno);
            return FolderTrouble::unknown;
        }
        if (std::size_t(n) < program.size()) {
            program.resize(std::size_t(n));
            break;
        }
        program.resize(program.size() * 2);
    }
    path = program.substr(0, program.rfind('/') + 1) + name;
    return FolderTrouble::none;
}

// PATH_MAX counts the terminating null.
PathLimit os_path_limit() {
    return {std::size_t(PATH_MAX - 1), "bytes"};
}

std::size_t os_path_length(const std::string& path) {
    return path.size();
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

namespace {

// Allegro loads only by name. It is handed the very bytes that were checked, in a file of this
// process's own: nothing can change them in between, and Allegro never reads the name from the
// disk, whose characters its own file-name rules would treat specially.
DATAFILE* load_through_copy(const FileBytes& bytes, LoadTrouble& trouble) {
    const int fd = memfd_create("ku32.dat", MFD_CLOEXEC);
    if (fd < 0) {
        trouble.step = LoadTrouble::copy;
        trouble.reason = std::strerror(errno);
        return nullptr;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            trouble.step = LoadTrouble::copy;
            trouble.reason = std::strerror(errno);
            close(fd);
            return nullptr;
        }
        done += std::size_t(put);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    errno = 0;
    DATAFILE* data = load_datafile(name);
    if (!data) {
        trouble.step = LoadTrouble::load;
        trouble.error = errno;
    }
    close(fd);
    return data;
}

}  // namespace

DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, LoadTrouble& trouble) {
    trouble = LoadTrouble{};
    // The copy is a file, so the file-size limit (ulimit -f) holds for it: a soft limit below its
    // size is raised for the copy where the hard limit allows it, and said where not.
    struct rlimit limit;
    const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                         limit.rlim_cur < rlim_t(bytes.size());
    const rlim_t soft = limited ? limit.rlim_cur : 0;
    if (limited) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < rlim_t(bytes.size())) {
            trouble.step = LoadTrouble::size_limit;
            trouble.limit = limit.rlim_max;
            return nullptr;
        }
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    DATAFILE* data = load_through_copy(bytes, trouble);
    if (limited) {
        limit.rlim_cur = soft;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    return data;
}

void os_report_error(const char* line) {
    std::fflush(stderr);
    write_all(report_fd, line, std::strlen(line));
    write_all(report_fd, "\n", 1);
}

int os_start_quietly(int (*start)(), std::string& held) {
    held.clear();
    int pipe_ends[2];
    std::fflush(stderr);
    const int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (real >= 0)
            close(real);
        return start();
    }
    // The pipe takes what fits; a library that says more loses the rest, and never waits.
    report_fd = real;
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[1]);
    const int result = start();
    const int error = errno;
    std::fflush(stderr);
    dup2(real, STDERR_FILENO);
    report_fd = STDERR_FILENO;
    close(real);
    char chunk[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0)
        held.append(chunk, std::size_t(got));
    close(pipe_ends[0]);
    if (result == 0) {
        write_all(STDERR_FILENO, held.data(), held.size());
        held.clear();
    }
    errno = error;
    return result;
}

// The frame Allegro's X11 driver shares with the display is made here: the driver calls shmget,
// shmat, XShmAttach, shmdt and shmctl, and the program's own definitions of them stand in for the
// libraries'. Where the server takes a frame as a descriptor (MIT-SHM 1.2), the frame is an
// in-memory file of the game's, handed over on the connection: no segment of the system's exists
// at all, and the memory goes with the last process that holds it, however the game ends.
// Elsewhere it is a system segment only the game's user may read or write, attached at once and
// marked for removal the moment it exists: the system keeps a marked segment for as long as a
// process holds it, and the server can still attach it by its number. There only a SIGKILL, or
// a second stop signal that ends the program at once, in the microseconds between the system's
// shmget and the mark, two system calls later, can leave it behind.
namespace {

template <typename Call>
Call library_call(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

using ShmGet = int (*)(key_t, std::size_t, int);
using ShmAt = void* (*)(int, const void*, int);
using ShmDt = int (*)(const void*);
using ShmCtl = int (*)(int, int, shmid_ds*);
using ShmAttach = Bool (*)(Display*, XShmSegmentInfo*);

// The number the driver knows an in-memory frame by; the system's calls never see it.
constexpr int frame_file_id = INT_MAX;

struct FrameFile {
    int fd = -1;
    std::size_t size = 0;
    void* address = nullptr;
};
FrameFile frame_file;

// The system segment made last, attached and marked, until the driver's shmat takes it.
int made_segment = -1;
void* made_address = nullptr;

// A frame for the driver as an in-memory file. The id, or -1 with errno. The system makes the
// file with mode 0777; it is narrowed to the user's alone before it has a size, and until the
// server holds it only the game's own /proc folder, which is its user's, reaches it.
int make_frame_file(std::size_t size) {
    const int fd = memfd_create("chromafall-frame", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    frame_file = {fd, size, nullptr};
    return frame_file_id;
}

// A system segment for the driver, its user's alone, attached and marked. The id, or -1 with
// errno.
int make_marked_segment(key_t key, std::size_t size, int flags) {
    static const ShmGet real_shmget = library_call<ShmGet>("shmget");
    static const ShmAt real_shmat = library_call<ShmAt>("shmat");
    static const ShmCtl real_shmctl = library_call<ShmCtl>("shmctl");
    if (!real_shmget || !real_shmat || !real_shmctl) {
        errno = ENOSYS;
        return -1;
    }
    const int id = real_shmget(key, size, (flags & ~0777) | 0600);
    if (id < 0)
        return id;
    void* address = real_shmat(id, nullptr, 0);
    const int error = errno;
    real_shmctl(id, IPC_RMID, nullptr);  // unattached, it goes at once
    if (address == reinterpret_cast<void*>(-1)) {
        errno = error;
        return -1;
    }
    made_segment = id;
    made_address = address;
    return id;
}

}  // namespace

// The C library declares these four, and so gives them C linkage.
int shmget(key_t key, std::size_t size, int flags) noexcept {
    if (key == IPC_PRIVATE && (flags & IPC_CREAT)) {
        if (frame_by_file && frame_file.fd < 0)
            return make_frame_file(size);
        return make_marked_segment(key, size, flags);
    }
    static const ShmGet real_shmget = library_call<ShmGet>("shmget");
    if (!real_shmget) {
        errno = ENOSYS;
        return -1;
    }
    return real_shmget(key, size, flags);
}

void* shmat(int id, const void* address, int flags) noexcept {
    if (id == frame_file_id && frame_file.fd >= 0) {
        void* mapped =
            mmap(nullptr, frame_file.size, PROT_READ | PROT_WRITE, MAP_SHARED, frame_file.fd, 0);
        if (mapped == MAP_FAILED)
            return reinterpret_cast<void*>(-1);
        frame_file.address = mapped;
        return mapped;
    }
    if (id == made_segment && id >= 0 && !address && !(flags & SHM_RDONLY)) {
        made_segment = -1;
        return made_address;
    }
    static const ShmAt real_shmat = library_call<ShmAt>("shmat");
    if (!real_shmat) {
        errno = ENOSYS;
        return reinterpret_cast<void*>(-1);
    }
    return real_shmat(id, address, flags);
}

int shmdt(const void* address) noexcept {
    if (frame_file.address && address == frame_file.address) {
        munmap(frame_file.address, frame_file.size);
        frame_file.address = nullptr;
        return 0;
    }
    static const ShmDt real_shmdt = library_call<ShmDt>("shmdt");
    if (!real_shmdt) {
        errno = ENOSYS;
        return -1;
    }
    return real_shmdt(address);
}

int shmctl(int id, int command, shmid_ds* info) noexcept {
    if (id == frame_file_id && frame_file.fd >= 0 && command == IPC_RMID) {
        if (frame_file.address)
            munmap(frame_file.address, frame_file.size);
        close(frame_file.fd);
        frame_file = {};
        return 0;
    }
    static const ShmCtl real_shmctl = library_call<ShmCtl>("shmctl");
    if (!real_shmctl) {
        errno = ENOSYS;
        return -1;
    }
    return real_shmctl(id, command, info);
}

// The in-memory frame goes to the server as a descriptor of its own, on the connection; the
// server's answer comes in the driver's XSync, and a refusal lands in on_x_error.
Bool XShmAttach(Display* display, XShmSegmentInfo* info) {
    if (info->shmid == frame_file_id && frame_file.fd >= 0) {
        const int handed = fcntl(frame_file.fd, F_DUPFD_CLOEXEC, 0);  // the connection closes it
        if (handed < 0)
            return False;
        info->shmseg = XAllocID(display);
        xcb_shm_attach_fd(XGetXCBConnection(display), xcb_shm_seg_t(info->shmseg), handed,
                          info->readOnly ? 1 : 0);
        return True;
    }
    static const ShmAttach real_attach = library_call<ShmAttach>("XShmAttach");
    return real_attach ? real_attach(display, info) : False;
}

// Linux: the frame Allegro's X11 driver shares with the display, and the mode set with it or
// without it.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XShm.h>
#include <xcb/shm.h>

#include "sys/allegro_private.h"
#include "sys/os_linux.h"

namespace {

// Whether the server takes the frame as a descriptor (MIT-SHM 1.2): the frame is then an
// in-memory file (see shmget below).
std::atomic<bool> frame_by_file{false};

// Where this thread is in making the driver's frame: armed while it sets the mode, made once
// the driver's shmget has its frame, until its shmat has taken it, and then none. Only the thread
// that sets the mode is ever armed, and only the driver's own calls in it reach the stand-ins:
// every other call, from any library and any thread, goes to the C library as it is.
enum class FrameStep { none, armed, made };
thread_local FrameStep making_frame = FrameStep::none;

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
}  // namespace

// The driver attaches the shared frame (made by the stand-ins below) and waits for the server's
// answer before it returns; an answer that refuses it lands in on_x_error, and the mode
// is set again without it.
int os_set_window_mode(int width, int height) {
    // Allegro starts without its X11 driver's lock when the lock cannot be allocated; its event
    // thread then takes the window's MapNotify from under the driver, which waits for it for
    // ever. The mode is refused instead.
    if (!_xwin.mutex) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, std::strerror(ENOMEM));
        errno = ENOMEM;
        return -1;
    }
    XLOCK();
    int code = 0, event = 0, error = 0;
    if (_xwin.display && XQueryExtension(_xwin.display, "MIT-SHM", &code, &event, &error)) {
        os_linux::watch_frame_requests(code);
        int major = 0, minor = 0;
        Bool pixmaps = False;
        frame_by_file = XShmQueryVersion(_xwin.display, &major, &minor, &pixmaps) &&
                        (major > 1 || (major == 1 && minor >= 2));
    }
    XUNLOCK();
    making_frame = FrameStep::armed;
    int result = set_gfx_mode(os_window_driver(), width, height, 0, 0);
    if (result == 0 && os_linux::frame_refused()) {
        making_frame = FrameStep::armed;
        result = set_mode_without_shared_memory(width, height);
    }
    making_frame = FrameStep::none;
    if (result == 0) {
        XLOCK();
        XSync(_xwin.display, False);  // a refused request of the mode's own is named here
        XUNLOCK();
    }
    return result;
}

// The frame Allegro's X11 driver shares with the display is made here: while the game sets its
// mode, the driver's calls of shmget, shmat and XShmAttach, and its shmdt and shmctl of the frame
// when the mode ends, come to the program's own definitions of them, which stand in for the
// libraries' (the driver's calls are listed in allegro_private.h). Where the server takes a frame
// as a descriptor (MIT-SHM 1.2), the frame is an in-memory file of the game's, handed over on the
// connection: no segment of the system's exists at all, and the memory goes with the last process
// that holds it, however the game ends. Elsewhere it is a system segment only the game's user may
// read or write, attached at once and marked for removal the moment it exists: the system keeps a
// marked segment for as long as a process holds it, and the server can still attach it by its
// number. The stop signals wait in between (os_linux::StopSignalsHeld), so only a SIGKILL, in the
// microseconds between the system's shmget and the mark, two system calls later, can leave it
// behind.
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

ShmGet real_shmget() {
    static const ShmGet call = library_call<ShmGet>("shmget");
    return call;
}
ShmAt real_shmat() {
    static const ShmAt call = library_call<ShmAt>("shmat");
    return call;
}
ShmDt real_shmdt() {
    static const ShmDt call = library_call<ShmDt>("shmdt");
    return call;
}
ShmCtl real_shmctl() {
    static const ShmCtl call = library_call<ShmCtl>("shmctl");
    return call;
}

// The flags the driver makes its frame with.
constexpr int driver_frame_flags = IPC_CREAT | 0777;

// The number the driver knows an in-memory frame by: negative, so that no system segment ever
// has it, and not -1, which the driver takes for a failure.
constexpr int frame_file_id = -2;

struct FrameFile {
    int fd = -1;
    std::size_t size = 0;
    void* address = nullptr;
};
FrameFile frame_file;

// The driver's system segment, attached and marked (-1 when none): its address until the
// driver's shmat takes it, then only its number, whose removal the driver asks for again when the
// mode ends.
int frame_segment = -1;
void* frame_segment_address = nullptr;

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
    if (!real_shmget() || !real_shmat() || !real_shmctl()) {
        errno = ENOSYS;
        return -1;
    }
    const os_linux::StopSignalsHeld held;
    const int id = real_shmget()(key, size, (flags & ~0777) | 0600);
    if (id < 0)
        return id;
    void* address = real_shmat()(id, nullptr, 0);
    const int error = errno;
    real_shmctl()(id, IPC_RMID, nullptr);  // unattached, it goes at once
    if (address == reinterpret_cast<void*>(-1)) {
        errno = error;
        return -1;
    }
    frame_segment = id;
    frame_segment_address = address;
    return id;
}

bool is_frame_file(int id) {
    return id == frame_file_id && frame_file.fd >= 0;
}

}  // namespace

// The C library declares these four, and so gives them C linkage.
int shmget(key_t key, std::size_t size, int flags) noexcept {
    if (making_frame == FrameStep::armed && key == IPC_PRIVATE && flags == driver_frame_flags) {
        const int id = frame_by_file && frame_file.fd < 0 ? make_frame_file(size)
                                                          : make_marked_segment(key, size, flags);
        if (id != -1)
            making_frame = FrameStep::made;
        return id;
    }
    if (!real_shmget()) {
        errno = ENOSYS;
        return -1;
    }
    return real_shmget()(key, size, flags);
}

void* shmat(int id, const void* address, int flags) noexcept {
    if (making_frame == FrameStep::made && !address && flags == 0) {
        if (is_frame_file(id)) {
            void* mapped = mmap(nullptr, frame_file.size, PROT_READ | PROT_WRITE, MAP_SHARED,
                                frame_file.fd, 0);
            if (mapped == MAP_FAILED)
                return reinterpret_cast<void*>(-1);
            making_frame = FrameStep::none;
            frame_file.address = mapped;
            return mapped;
        }
        if (id == frame_segment && frame_segment_address) {
            making_frame = FrameStep::none;
            void* taken = frame_segment_address;
            frame_segment_address = nullptr;
            return taken;
        }
    }
    if (!real_shmat()) {
        errno = ENOSYS;
        return reinterpret_cast<void*>(-1);
    }
    return real_shmat()(id, address, flags);
}

int shmdt(const void* address) noexcept {
    if (frame_file.address && address == frame_file.address) {
        munmap(frame_file.address, frame_file.size);
        frame_file.address = nullptr;
        return 0;
    }
    if (!real_shmdt()) {
        errno = ENOSYS;
        return -1;
    }
    return real_shmdt()(address);
}

// The driver marks its frame for removal when the mode ends: the in-memory file is closed, and
// the segment, marked from the start, is forgotten rather than named to the system again, where
// its number may by then be another's.
int shmctl(int id, int command, shmid_ds* info) noexcept {
    if (command == IPC_RMID && is_frame_file(id)) {
        if (frame_file.address)
            munmap(frame_file.address, frame_file.size);
        close(frame_file.fd);
        frame_file = {};
        return 0;
    }
    if (command == IPC_RMID && id == frame_segment && id >= 0) {
        if (frame_segment_address)
            real_shmdt()(frame_segment_address);  // made, but the driver never took it
        frame_segment = -1;
        frame_segment_address = nullptr;
        return 0;
    }
    if (!real_shmctl()) {
        errno = ENOSYS;
        return -1;
    }
    return real_shmctl()(id, command, info);
}

// The in-memory frame goes to the server as a descriptor of its own, on the connection; the
// server's answer comes in the driver's XSync, and a refusal lands in on_x_error.
Bool XShmAttach(Display* display, XShmSegmentInfo* info) {
    if (is_frame_file(info->shmid)) {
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

// Linux: X11's windowed driver, POSIX signals, POSIX files and an in-memory file for the loader.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/os.h"
#include "app/system.h"

namespace {

void on_stop_signal(int signal_number) {
    request_stop(signal_number);
}

std::string file_kind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

std::string not_a_file(mode_t mode) {
    const std::string kind = file_kind(mode);
    return kind == "not a regular file" ? "is " + kind : "is " + kind + ", not a regular file";
}

std::string error_text(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

int os_window_driver() {
    return GFX_AUTODETECT_WINDOWED;  // a window, whatever X11 offers
}

// Allegro's own handlers for these shut the library down inside the signal and abort; ours only
// ask the game to stop, and it ends in order from its loops.
void os_catch_stop_requests() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

// The kind of file is judged before it is opened, so a FIFO or a device is never opened (opening
// a FIFO for reading waits for a writer, and opening a device can act on it). The open itself
// does not wait either (O_NONBLOCK), and what was opened is judged again, in case the name was
// pointed elsewhere in between.
std::string os_read_regular_file(const char* path, long max_size, FileBytes& bytes) {
    bytes.clear();
    struct stat info;
    if (stat(path, &info) != 0)
        return error_text("cannot open", errno);
    if (!S_ISREG(info.st_mode))
        return not_a_file(info.st_mode);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return error_text("cannot open", errno);
    std::string problem;
    if (fstat(fd, &info) != 0) {
        problem = error_text("cannot read", errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = not_a_file(info.st_mode);
    } else {
        problem = read_to_end(
            [fd](unsigned char* chunk, std::size_t size, std::string& error) -> long {
                ssize_t got;
                do
                    got = read(fd, chunk, size);
                while (got < 0 && errno == EINTR);
                if (got < 0)
                    error = error_text("cannot read", errno);
                return long(got);
            },
            max_size, bytes);
    }
    close(fd);
    if (!problem.empty())
        bytes.clear();
    return problem;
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

void os_report_error(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Linux: the standard descriptors, files and paths, the copy the loader reads, the game's one
// line, and the limits the system sets on them and on the stack.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sys/os.h"
#include "sys/os_linux.h"

namespace {

// Where the game's lines go: stderr, or the real one while the libraries' own words are held
// back (os_start_quietly).
std::atomic<int> report_fd{STDERR_FILENO};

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

void os_linux::write_all(int fd, const char* text, std::size_t length) {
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

void os_linux::write_report(const char* line) {
    os_linux::write_all(report_fd, line, std::strlen(line));
}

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

std::string os_start_problem() {
    char exe[16];
    if (readlink("/proc/self/exe", exe, sizeof exe) < 0)
        return std::string(
                   "the game needs /proc to find its folder and load its datafile, and "
                   "/proc/self/exe cannot be read: ") +
               std::strerror(errno);
    return "";
}

// The main thread's stack can grow up to the soft limit, and each thread the libraries start
// gets as much by default.
long long os_stack_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long long>(limit.rlim_cur);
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

Shipping os_shipping() {
    return Shipping::package;
}

const char* os_program_file() {
    return "chromafall";
}

// A terminal shows the whole line, however long.
void os_report_error(const char* line, std::size_t, std::size_t) {
    std::fflush(stderr);
    os_linux::write_all(report_fd, line, std::strlen(line));
    os_linux::write_all(report_fd, "\n", 1);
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
        os_linux::write_all(STDERR_FILENO, held.data(), held.size());
        held.clear();
    }
    errno = error;
    return result;
}

// Preloaded into a program: a library that uses System V shared memory as libraries do, and says
// whether each of its calls did what the system promises. It checks once as the program starts,
// before any window opens, then over and over in a thread of its own while the program runs,
// until a line comes on the FIFO $CHROMAFALL_SYSV_ASK; then it writes what it found to
// $CHROMAFALL_SYSV_REPORT, a line "<when> <rounds> <failures>" and a line per failure, and ends
// the thread. Every segment it makes it removes again.
#include <fcntl.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t segment_size = 8192;
constexpr unsigned char pattern = 0x5a;

// What went wrong in one round, a line each.
std::string round_faults(int mode) {
    std::string faults;
    // A call that failed says the system's reason too.
    auto fault = [&](const char* what, bool failed = false) {
        char line[160];
        std::snprintf(line, sizeof line, "mode %03o: %s%s%s\n", unsigned(mode), what,
                      failed ? ": " : "", failed ? std::strerror(errno) : "");
        faults += line;
    };
    const int id = shmget(IPC_PRIVATE, segment_size, IPC_CREAT | mode);
    if (id < 0) {
        fault("shmget failed", true);
        return faults;
    }
    shmid_ds info{};
    if (shmctl(id, IPC_STAT, &info) != 0)
        fault("IPC_STAT failed", true);
    else if ((info.shm_perm.mode & 0777) != unsigned(mode))
        fault("the segment has another mode");
    else if (info.shm_perm.mode & SHM_DEST)
        fault("the segment is marked for removal before anyone asked");
    else if (info.shm_nattch != 0)
        fault("a new segment is attached already");
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        fault("shmat failed", true);
        shmctl(id, IPC_RMID, nullptr);
        return faults;
    }
    std::memset(address, pattern, segment_size);
    if (shmctl(id, IPC_STAT, &info) != 0 || info.shm_nattch != 1)
        fault("one attach does not count one");
    if (shmdt(address) != 0)
        fault("shmdt failed", true);
    address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        fault("attaching again after a detach failed", true);
    } else {
        if (static_cast<unsigned char*>(address)[segment_size - 1] != pattern)
            fault("the segment lost its bytes across a detach");
        shmdt(address);
    }
    // Another process attaches it by its number, as a server does.
    const pid_t child = fork();
    if (child == 0) {
        void* seen = shmat(id, nullptr, SHM_RDONLY);
        _exit(seen != reinterpret_cast<void*>(-1) && static_cast<unsigned char*>(seen)[0] == pattern
                  ? 0
                  : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        fault("a child process could not attach the segment and read it");
    if (shmctl(id, IPC_RMID, nullptr) != 0)
        fault("IPC_RMID failed", true);
    else if (shmctl(id, IPC_STAT, &info) == 0)
        fault("the segment outlives its removal with no one attached");
    return faults;
}

// Both modes: a library's own, and the one Allegro's X11 driver asks for.
std::string all_faults() {
    return round_faults(0644) + round_faults(0777);
}

void report(const char* when, long rounds, const std::string& faults) {
    const char* path = std::getenv("CHROMAFALL_SYSV_REPORT");
    if (!path)
        return;
    const std::string name = std::string(path) + "." + when;
    const std::string temporary = name + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return;
    long failures = 0;
    for (char c : faults)
        failures += c == '\n';
    std::fprintf(out, "%s %ld %ld\n%s", when, rounds, failures, faults.c_str());
    std::fclose(out);
    std::rename(temporary.c_str(), name.c_str());  // whole, or not at all
}

void* keep_checking(void*) {
    const char* ask = std::getenv("CHROMAFALL_SYSV_ASK");
    const int fd = open(ask, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string faults;
    long rounds = 0;
    for (;;) {
        char byte;
        if (fd >= 0 && read(fd, &byte, 1) == 1)
            break;
        faults += all_faults();
        ++rounds;
    }
    report("running", rounds, faults);
    if (fd >= 0)
        close(fd);
    return nullptr;
}

__attribute__((constructor)) void check_at_start() {
    report("start", 1, all_faults());
    if (!std::getenv("CHROMAFALL_SYSV_ASK"))
        return;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, keep_checking, nullptr) == 0)
        pthread_detach(thread);
}

}  // namespace

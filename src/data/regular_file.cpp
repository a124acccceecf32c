#include "data/regular_file.h"

#include <cstddef>
#include <new>

std::string path_limit_problem(const std::string& path) {
    const PathLimit limit = os_path_limit();
    if (os_path_length(path) > limit.longest)
        return "path longer than " + std::to_string(limit.longest) + " " + limit.unit;
    return "";
}

std::string not_a_regular_file(FileKind kind) {
    switch (kind) {
        case FileKind::directory:
            return "is a directory, not a regular file";
        case FileKind::fifo:
            return "is a FIFO, not a regular file";
        case FileKind::character_device:
            return "is a character device, not a regular file";
        case FileKind::block_device:
            return "is a block device, not a regular file";
        case FileKind::socket:
            return "is a socket, not a regular file";
        default:
            return "is not a regular file";
    }
}

namespace {

// Appends what is left of the open file to `bytes`, until its end or until there is more than
// `max_size`. It reads straight into `bytes`, so no large buffer sits on the stack (which may be
// small), and running out of memory is said, not thrown. Empty when all was read.
std::string read_to_end(OsFile file, long max_size, FileBytes& bytes) {
    constexpr std::size_t chunk = 64 * 1024;
    try {
        std::string reason;
        for (;;) {
            const std::size_t have = bytes.size();
            bytes.resize(have + chunk);
            const long got = os_read_some(file, bytes.data() + have, chunk, reason);
            bytes.resize(have + std::size_t(got > 0 ? got : 0));
            if (got < 0)
                return "cannot read: " + reason;
            if (got == 0)
                return "";
            if (long(bytes.size()) > max_size)
                return "is larger than " + std::to_string(max_size / (1024 * 1024)) +
                       " MiB, too large for the game's datafile";
        }
    } catch (const std::bad_alloc&) {
        bytes = FileBytes();
        return "cannot read: not enough memory";
    }
}

}  // namespace

// The kind of file is judged before it is opened, so a FIFO or a device is never opened (opening
// a FIFO for reading waits for a writer, and opening a device can act on it). The open itself
// does not wait either, and what was opened is judged again, in case the name was pointed
// elsewhere in between.
std::string read_regular_file(const char* path, long max_size, FileBytes& bytes) {
    bytes.clear();
    FileKind kind = FileKind::other;
    std::string reason = os_path_kind(path, kind);
    if (!reason.empty())
        return "cannot open: " + reason;
    if (kind != FileKind::regular)
        return not_a_regular_file(kind);
    OsFile file = 0;
    reason = os_open_for_reading(path, file);
    if (!reason.empty())
        return "cannot open: " + reason;
    std::string problem;
    reason = os_open_file_kind(file, kind);
    if (!reason.empty())
        problem = "cannot read: " + reason;
    else if (kind != FileKind::regular)
        problem = not_a_regular_file(kind);
    else
        problem = read_to_end(file, max_size, bytes);
    os_close(file);
    if (!problem.empty())
        bytes.clear();
    return problem;
}

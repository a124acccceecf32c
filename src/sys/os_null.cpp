// The null system: os.h in standard C++ and Allegro alone, nothing of any one system. The unit
// tests and the bench link it in place of the system's file, so they show that the game reaches
// the system through os.h alone. What standard C++ cannot ask (the stack limit, the display, the
// kind of a file once it is open), it does without; the system files' own tests cover those.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "sys/os.h"

namespace fs = std::filesystem;

namespace {

// What the game does with stop requests; set once, before the first can come.
StopHandlers game_handlers{};

// The two stop signals standard C++ names, and the crash signals it names.
constexpr int stop_signals[] = {SIGINT, SIGTERM};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL};

void on_stop_signal(int signal_number) {
    if (game_handlers.in_signal)
        game_handlers.in_signal(signal_number == SIGINT ? StopReason::interrupt : StopReason::stop);
}

void take_stop_signals() {
    for (int signal_number : stop_signals)
        std::signal(signal_number, on_stop_signal);
}

std::string errno_text() {
    return os_error_text(errno);
}

// An open file: the stream, and its name to judge its kind again by.
struct NullFile {
    std::FILE* stream;
    std::string path;
};

NullFile* null_file(OsFile file) {
    return reinterpret_cast<NullFile*>(file);
}

}  // namespace

int os_window_driver() {
    return GFX_AUTODETECT_WINDOWED;
}

// The desktop's names and icons are a system's own.
void os_prepare_window() {}
void os_window_opened() {}

// The handler only notes the request, as a signal handler may; there is no thread to hand the
// game a request outside the signal, so no deadline either.
const char* os_catch_stop_requests(const StopHandlers& handlers) {
    game_handlers = handlers;
    take_stop_signals();
    return nullptr;
}

void os_drop_library_handlers() {
    for (int signal_number : crash_signals)
        std::signal(signal_number, SIG_DFL);
    take_stop_signals();
}

// A display that goes away is the library's matter here.
void os_catch_display_loss() {}

long long os_stack_limit() {
    return -1;
}

// Allegro's words, or errno's, say why no window opened.
DisplayServer os_display_server() {
    return {nullptr, nullptr};
}

// Allegro knows where the program is, into a buffer of its own size.
FolderTrouble os_path_beside_program(const char* name, std::string& path, std::string&) {
    static char program[4096];
    get_executable_name(program, sizeof program);
    path = (fs::path(program).parent_path() / name).string();
    return FolderTrouble::none;
}

// No limit of its own: a path too long for the machine fails when it is opened.
PathLimit os_path_limit() {
    return {static_cast<std::size_t>(-1), "bytes"};
}

std::size_t os_path_length(const std::string& path) {
    return path.size();
}

// The descriptors, the start-up's files and the libraries' words are a system's matter.
void os_open_standard_files() {}

std::string os_start_problem() {
    return "";
}

StartFile os_window_authority() {
    return {"", ""};
}

int os_start_quietly(int (*start)(), std::string& held) {
    held.clear();
    return start();
}

// No window driver of a system's: the game's own depth.
int os_screen_depth(int) {
    return 16;
}

const char* os_screen_colour_trouble(int) {
    return nullptr;
}

int os_set_window_mode(int width, int height) {
    return set_gfx_mode(os_window_driver(), width, height, 0, 0);
}

// No key order of its own: the library's buffer and key[] alone.
bool os_follow_key_order() {
    return false;
}

bool os_window_hidden() {
    return false;
}

// Only the library's own view of the keys, and a window that is always there.
void os_keys_down(bool* down) {
    for (int k = 0; k < KEY_MAX; ++k)
        down[k] = key[k] != 0;
}

std::string os_path_kind(const char* path, FileKind& kind) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error)
        return error.message();
    switch (status.type()) {
        case fs::file_type::regular:
            kind = FileKind::regular;
            break;
        case fs::file_type::directory:
            kind = FileKind::directory;
            break;
        case fs::file_type::fifo:
            kind = FileKind::fifo;
            break;
        case fs::file_type::character:
            kind = FileKind::character_device;
            break;
        case fs::file_type::block:
            kind = FileKind::block_device;
            break;
        case fs::file_type::socket:
            kind = FileKind::socket;
            break;
        default:
            kind = FileKind::other;
    }
    return "";
}

// Standard C++ has no open that never waits: the kind judged by name just before is all there is.
std::string os_open_for_reading(const char* path, OsFile& file) {
    NullFile* opened = new (std::nothrow) NullFile{nullptr, path};
    if (!opened)
        return std::strerror(ENOMEM);
    errno = 0;
    opened->stream = std::fopen(path, "rb");
    if (!opened->stream) {
        const std::string reason = errno_text();
        delete opened;
        return reason;
    }
    file = reinterpret_cast<OsFile>(opened);
    return "";
}

// A stream cannot be asked what it reads: its name is judged again.
std::string os_open_file_kind(OsFile file, FileKind& kind) {
    return os_path_kind(null_file(file)->path.c_str(), kind);
}

long os_read_some(OsFile file, unsigned char* into, std::size_t size, std::string& reason) {
    std::FILE* stream = null_file(file)->stream;
    errno = 0;
    const std::size_t got = std::fread(into, 1, size, stream);
    if (got == 0 && std::ferror(stream)) {
        reason = errno_text();
        return -1;
    }
    return long(got);
}

void os_close(OsFile file) {
    std::fclose(null_file(file)->stream);
    delete null_file(file);
}

// Allegro loads only by name: the bytes go to a new file of the temporary folder, made for this
// load alone (a name that exists already is never opened), and deleted once loaded.
namespace {

void copy_failed(LoadTrouble& trouble, const std::string& reason) {
    trouble.step = LoadTrouble::copy;
    trouble.reason = reason;
}

// A new file of the temporary folder for the copy, opened for writing, with its name in `name`;
// null with `trouble` saying why.
std::FILE* new_temporary_file(std::string& name, LoadTrouble& trouble) {
    std::error_code error;
    const std::string folder = fs::temp_directory_path(error).string();
    if (error) {
        copy_failed(trouble, error.message());
        return nullptr;
    }
    // Allegro reads what follows a '#' in a name as the name of an object inside the file.
    if (folder.find('#') != std::string::npos) {
        copy_failed(trouble, "the temporary folder's name holds a '#'");
        return nullptr;
    }
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; attempt++) {
        name = (fs::path(folder) / ("chromafall-" + std::to_string(stamp + attempt) + ".dat"))
                   .string();
        errno = 0;
        if (std::FILE* copy = std::fopen(name.c_str(), "wbx"))
            return copy;
        if (errno != EEXIST)
            break;
    }
    copy_failed(trouble, errno_text());
    return nullptr;
}

}  // namespace

DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, LoadTrouble& trouble) {
    trouble = LoadTrouble{};
    std::string name;
    std::FILE* copy = new_temporary_file(name, trouble);
    if (!copy)
        return nullptr;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), copy) != bytes.size())
        copy_failed(trouble, errno_text());
    errno = 0;
    if (std::fclose(copy) != 0 && trouble.step == LoadTrouble::none)
        copy_failed(trouble, errno_text());
    DATAFILE* data = nullptr;
    if (trouble.step == LoadTrouble::none) {
        errno = 0;
        data = load_datafile(name.c_str());
        if (!data) {
            trouble.step = LoadTrouble::load;
            trouble.error = errno;
        }
    }
    std::error_code error;
    fs::remove(name, error);
    return data;
}

// As on Linux, the unit tests' system.
Shipping os_shipping() {
    return Shipping::package;
}

const char* os_program_file() {
    return "chromafall";
}

void os_report_error(const char* line, std::size_t, std::size_t) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

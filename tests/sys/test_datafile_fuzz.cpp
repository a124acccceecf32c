// Thousands of damaged datafiles fed through the start-up's own loading, each in a child process
// with a deadline: every one either loads, passes the object checks and draws, or ends the
// program with one line on stderr and exit code 1. None may crash or hang. The coverage-guided
// fuzzer (tests/fuzz/) mutates the file far more widely; what stays here is what caught faults
// planted in the checks (every header field at its extremes, flips in the records' headers), and
// the kinds of file it never makes (a FIFO, a directory, a device, a socket).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/game_data.h"
#include "lifecycle/fatal_error.h"
#include "support/datafile_fixture.h"
#include "support/draw_pictures.h"

namespace {

using namespace datafile_test;

int setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// How long one start-up may take before it counts as hung.
constexpr int deadline_ms = 10000;
// Children run side by side.
constexpr int children_at_once = 4;

// The child: the start-up's loading step, as init_system runs it, of the datafile in the folder
// `dir`, named from there.
[[noreturn]] void start_up(const std::string& dir, const std::string& name,
                           const std::string& err) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0 || chdir(dir.c_str()) != 0)
        _exit(99);
    close(fd);
    // As init_system does, but game_data keeps the harness's datafile.
    DATAFILE* loaded = load_game_data_file("./" + name);
    if (!loaded)
        fatal_error("%s", game_data_error().c_str());
    draw_every_picture(loaded);
    unload_datafile(loaded);
    std::exit(0);
}

enum class Outcome { loaded, refused, crashed, hung, strange };

const char* outcome_name(Outcome o) {
    switch (o) {
        case Outcome::loaded:
            return "loaded";
        case Outcome::refused:
            return "refused";
        case Outcome::crashed:
            return "crashed";
        case Outcome::hung:
            return "hung";
        default:
            return "strange";
    }
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One damaged datafile: what it is, and how to lay it down as "ku32.dat" in a folder.
struct Variant {
    std::string what;
    std::function<void(const std::string& path)> lay_down;
};

struct Running {
    pid_t pid;
    std::string what, dir, err;
    std::chrono::steady_clock::time_point started;
};

// Runs every variant, each in a folder of its own, a few children at a time.
class Fuzzer {
   public:
    explicit Fuzzer(std::string root) : root_(std::move(root)) {}

    void run(std::vector<Variant> variants) {
        std::size_t next = 0;
        while (next < variants.size() || !running_.empty()) {
            while (next < variants.size() && running_.size() < children_at_once) {
                start(variants[next], next);
                next += 1;
            }
            reap();
        }
    }

    std::map<Outcome, int> counts;
    std::vector<std::string> faults;  // every crash, hang and strange ending

   private:
    void start(const Variant& v, std::size_t index) {
        const std::string dir = root_ + "/" + std::to_string(index);
        fs::create_directory(dir);
        v.lay_down(dir + "/ku32.dat");
        const std::string err = root_ + "/" + std::to_string(index) + ".err";
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            start_up(dir, "ku32.dat", err);
        running_.push_back({pid, v.what, dir, err, std::chrono::steady_clock::now()});
    }

    void reap() {
        bool any = false;
        for (auto it = running_.begin(); it != running_.end();) {
            int status = 0;
            const pid_t done = waitpid(it->pid, &status, WNOHANG);
            const auto age = std::chrono::steady_clock::now() - it->started;
            if (done == 0 && age < std::chrono::milliseconds(deadline_ms)) {
                ++it;
                continue;
            }
            if (done == 0) {
                kill(it->pid, SIGKILL);
                waitpid(it->pid, &status, 0);
                note(*it, Outcome::hung, "no end after " + std::to_string(deadline_ms) + " ms");
            } else {
                judge(*it, status);
            }
            std::error_code ignored;
            fs::remove_all(it->dir, ignored);
            fs::remove(it->err, ignored);
            it = running_.erase(it);
            any = true;
        }
        if (!any)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    void judge(const Running& r, int status) {
        const std::string err = read_text(r.err);
        if (WIFSIGNALED(status))
            return note(r, Outcome::crashed, "signal " + std::to_string(WTERMSIG(status)));
        const int code = WEXITSTATUS(status);
        if (code == 0 && err.empty())
            return note(r, Outcome::loaded, "");
        const std::string start = "chromafall: ./ku32.dat: ";
        const bool one_line = err.size() > start.size() + 1 && err.rfind(start, 0) == 0 &&
                              err.find('\n') == err.size() - 1;
        if (code == 1 && one_line)
            return note(r, Outcome::refused, "");
        note(r, Outcome::strange, "exit code " + std::to_string(code) + ", stderr '" + err + "'");
    }

    void note(const Running& r, Outcome o, const std::string& detail) {
        counts[o] += 1;
        if (o != Outcome::loaded && o != Outcome::refused)
            faults.push_back(r.what + ": " + outcome_name(o) + ": " + detail);
    }

    std::string root_;
    std::vector<Running> running_;
};

// A variant whose bytes are made when it is laid down: thousands of copies of the datafile would
// not fit in memory at once.
Variant made(std::string what, std::function<Bytes()> make) {
    return {std::move(what),
            [make = std::move(make)](const std::string& path) { write_bytes(path, make()); }};
}

Variant patched(std::string what, std::function<void(Bytes&)> patch) {
    return made(std::move(what), [patch = std::move(patch)] {
        Bytes b = built();
        patch(b);
        return b;
    });
}

void add_bit_flips(std::vector<Variant>& out) {
    const Layout& at = layout();
    std::mt19937 random(2);
    const std::size_t size = built().size();
    for (int i = 0; i < 300; ++i) {
        // Most of them in the records' headers, where a flip changes what the loader does.
        const int n = int(random() % obj_count);
        const bool header = random() % 4 != 0;
        const std::size_t from = header ? at.start[n] : 0;
        const std::size_t span = header ? at.data(n) + 12 - at.start[n] : size;
        const std::size_t where = from + random() % span;
        const int bit = int(random() % 8);
        out.push_back(patched("bit " + std::to_string(bit) + " of byte " + std::to_string(where),
                              [=](Bytes& b) { b[where] ^= static_cast<unsigned char>(1 << bit); }));
    }
}

// Every 32-bit field of the file's header, of each property's and of each object's header, and
// the size field of each RLE sprite; and every 16-bit depth, width and height.
void add_header_fields(std::vector<Variant>& out) {
    const Layout& at = layout();
    std::vector<std::size_t> fields = {0, 4, 8};
    std::vector<std::size_t> short_fields;
    for (int n = 0; n < obj_count; ++n) {
        for (std::size_t f : {at.start[n], at.start[n] + 4, at.start[n] + 8, at.header(n),
                              at.header(n) + 4, at.header(n) + 8})
            fields.push_back(f);
        if (get_u32(built(), at.header(n)) == std::uint32_t(DAT_RLE_SPRITE))
            fields.push_back(at.data(n) + 6);
        for (std::size_t f : {at.data(n), at.data(n) + 2, at.data(n) + 4})
            short_fields.push_back(f);
    }
    for (std::size_t f : fields)
        for (std::uint32_t v : {0u, 0x7fffffffu, 0x80000000u, 0xffffffffu})
            out.push_back(
                patched("32-bit field at " + std::to_string(f) + " = " + std::to_string(v),
                        [=](Bytes& b) { put_u32(b, f, v); }));
    for (std::size_t f : short_fields)
        for (int v : {0, 0x7fff, 0x8000, 0xffff})
            out.push_back(
                patched("16-bit field at " + std::to_string(f) + " = " + std::to_string(v),
                        [=](Bytes& b) { put_u16(b, f, v); }));
}

void add_other_kinds_of_file(std::vector<Variant>& out) {
    out.push_back(
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }});
    out.push_back({"a directory", [](const std::string& path) { fs::create_directory(path); }});
    out.push_back({"a link to a character device",
                   [](const std::string& path) { fs::create_symlink("/dev/zero", path); }});
    out.push_back({"a link to nowhere",
                   [](const std::string& path) { fs::create_symlink(path + ".gone", path); }});
    out.push_back({"a socket", [](const std::string& path) {
                       const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       ASSERT_LT(path.size(), sizeof address.sun_path);
                       std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
                       ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                       close(s);  // the name stays
                   }});
    out.push_back(made("the sound datafile", [] { return built(); }));
}

}  // namespace

TEST_F(GameDataFiles, ThousandsOfDamagedFilesNeitherCrashNorHang) {
    std::vector<Variant> variants;
    add_bit_flips(variants);
    add_header_fields(variants);
    add_other_kinds_of_file(variants);
    ASSERT_GE(variants.size(), 2000u);
    // CHROMAFALL_FUZZ_EVERY=n keeps every n-th variant: a sanitizer build's children are slow.
    if (const int every = setting("CHROMAFALL_FUZZ_EVERY", 1); every > 1) {
        std::vector<Variant> sample;
        for (std::size_t i = 0; i < variants.size(); i += std::size_t(every))
            sample.push_back(variants[i]);
        variants.swap(sample);
    }

    Fuzzer fuzzer(dir);
    fuzzer.run(variants);
    for (const std::string& fault : fuzzer.faults)
        ADD_FAILURE() << fault;
    auto& counts = fuzzer.counts;
    std::printf("%zu damaged datafiles: %d loaded, %d refused, %d crashed, %d hung, %d strange\n",
                variants.size(), counts[Outcome::loaded], counts[Outcome::refused],
                counts[Outcome::crashed], counts[Outcome::hung], counts[Outcome::strange]);
    EXPECT_EQ(counts[Outcome::loaded] + counts[Outcome::refused], int(variants.size()));
    EXPECT_GT(counts[Outcome::loaded], 0) << "the sound file and harmless damage load";
    EXPECT_GT(counts[Outcome::refused], counts[Outcome::loaded]);
}

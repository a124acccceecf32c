// The null system's copy for the loader: Allegro loads by name, so the checked bytes go to a file
// of the temporary folder, which must not outlive the load, nor fail unsaid.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/game_data.h"
#include "support/datafile_fixture.h"
#include "support/harness.h"
#include "sys/os.h"

namespace fs = std::filesystem;

namespace {

using namespace datafile_test;

// TMPDIR names the temporary folder for as long as it lives; then the one before comes back.
class TemporaryFolder {
   public:
    explicit TemporaryFolder(const std::string& path) {
        const char* before = std::getenv("TMPDIR");
        had_ = before != nullptr;
        if (had_)
            before_ = before;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (had_)
            setenv("TMPDIR", before_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

   private:
    bool had_ = false;
    std::string before_;
};

TEST_F(GameDataFiles, TheLoadersCopyIsGoneOnceLoadedAndAFailedCopyIsSaid) {
    const std::string temporary = dir + "/temporary";
    fs::create_directory(temporary);
    LoadTrouble trouble;
    {
        const TemporaryFolder folder(temporary);
        DATAFILE* data = os_load_datafile_bytes(built(), trouble);
        EXPECT_NE(data, nullptr) << load_problem(trouble, built().size());
        if (data) {
            EXPECT_EQ(check_game_objects(data), "");
            unload_datafile(data);
        }
        EXPECT_TRUE(fs::is_empty(temporary)) << "a copy was left in " << temporary;
    }
    {
        const TemporaryFolder folder(dir + "/gone");
        EXPECT_EQ(os_load_datafile_bytes(built(), trouble), nullptr);
        const std::string problem = load_problem(trouble, built().size());
        EXPECT_EQ(problem.rfind("cannot make a copy to load: ", 0), 0u) << problem;
    }
}

}  // namespace

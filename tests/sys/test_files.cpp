// What the system's file makes of the files the game is pointed at: a missing file, a folder, a
// device, a link and a file it may not read, each named in the words the player reads.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/datafile_check.h"
#include "data/game_data.h"
#include "data/regular_file.h"
#include "support/datafile_fixture.h"
#include "support/harness.h"
#include "sys/os.h"

namespace fs = std::filesystem;

using datafile_test::built;
using datafile_test::GameDataFiles;

TEST_F(GameDataFiles, MissingFilesAndOtherKindsOfFileAreNamed) {
    EXPECT_EQ(check_datafile_file((dir + "/ku32.dat").c_str()),
              "cannot open: No such file or directory");
    fs::create_directory(dir + "/folder.dat");
    EXPECT_EQ(check_datafile_file((dir + "/folder.dat").c_str()),
              "is a directory, not a regular file");
    EXPECT_EQ(check_datafile_file("/dev/null"), "is a character device, not a regular file");
    // A link to the datafile is read as the datafile.
    fs::create_symlink(built_datafile(), dir + "/link.dat");
    EXPECT_EQ(check_datafile_file((dir + "/link.dat").c_str()), "");
}

TEST_F(GameDataFiles, FileWithoutReadPermissionIsNamed) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    const std::string path = write("ku32.dat", built());
    chmod(path.c_str(), 0);
    EXPECT_EQ(check_datafile_file(path.c_str()), "cannot open: Permission denied");
}

// A path is refused only past the system's own limit, PATH_MAX bytes with the terminating null,
// counted in bytes whatever the letters.
TEST(PathLimit, CountsBytesAgainstPathMax) {
    auto path_of = [](std::size_t bytes, const std::string& letter) {
        std::string p = "/";
        while (p.size() + letter.size() <= bytes)
            p += letter;
        return p + std::string(bytes - p.size(), 'k');
    };
    const std::string refused = "path longer than 4095 bytes";
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {path_of(255, "k"), ""},       {path_of(256, "ü"), ""},  {path_of(1024, "游"), ""},
        {path_of(4095, "ü"), ""},      {path_of(4095, "k"), ""}, {path_of(4096, "k"), refused},
        {path_of(4096, "ü"), refused},  // 2048 letters, 4096 bytes
        {path_of(5000, "Ж"), refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_limit_problem(c.path), c.problem) << c.path.size() << " bytes";
}

// load_game_data looks in the program's own folder, whatever the working folder holds.
TEST_F(GameDataFiles, LoadGameDataLooksBesideTheProgram) {
    const fs::path beside = fs::canonical("/proc/self/exe").parent_path() / "no-such-ku32.dat";
    ASSERT_FALSE(fs::exists(beside));
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    write("no-such-ku32.dat", built());
    EXPECT_EQ(load_game_data("no-such-ku32.dat"), nullptr);
    EXPECT_EQ(game_data_error(), beside.string() + ": cannot open: No such file or directory");
    fs::current_path(old_cwd);
}

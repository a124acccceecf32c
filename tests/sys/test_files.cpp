// What the system's file makes of the files the game is pointed at: a missing file, a folder, a
// device, a link and a file it may not read, each named in the words the player reads.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/datafile_check.h"
#include "support/datafile_fixture.h"
#include "support/harness.h"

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

// Every message of the game is one line, whatever a path holds.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fatal_error.h"

namespace {

struct EscapeCase {
    const char* text;
    const char* shown;
};

const EscapeCase escape_cases[] = {
    {"/home/ann/games/ku32.dat", "/home/ann/games/ku32.dat"},
    {"/tmp/x\ny/ku32.dat", "/tmp/x\\ny/ku32.dat"},
    {"/tmp/a\tb", "/tmp/a\\tb"},
    {"/tmp/\x1b[31mred", "/tmp/\\x1b[31mred"},
    {"\r\x01\x1f\x7f", "\\r\\x01\\x1f\\x7f"},
    {"a\\nb", "a\\nb"},                                            // a backslash stays as it is
    {"/tmp/\xc3\xb1/\xe6\x97\xa5", "/tmp/\xc3\xb1/\xe6\x97\xa5"},  // UTF-8 stays as it is
    {" ~", " ~"},                                                  // the printable ends
    {"", ""},
};

TEST(EscapeLine, ControlCharactersAreWrittenAsEscapes) {
    for (const EscapeCase& c : escape_cases) {
        char out[64];
        escape_line(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << "for '" << c.text << "'";
    }
}

// A line that does not fit is cut before the first escape that would not fit whole.
TEST(EscapeLine, ACutNeverSplitsAnEscape) {
    struct CutCase {
        std::size_t size;
        const char* shown;
    };
    const CutCase cuts[] = {{1, ""},  {2, "a"},      {3, "a"},      {4, "a"},
                            {5, "a"}, {6, "a\\x1b"}, {7, "a\\x1bc"}};
    for (const CutCase& c : cuts) {
        char out[16];
        std::memset(out, '#', sizeof out);
        escape_line(
            "a\x1b"
            "c",
            out, c.size);
        EXPECT_STREQ(out, c.shown) << "in " << c.size << " bytes";
    }
}

TEST(FatalError, TheMessageIsOneLineWhateverThePathHolds) {
    EXPECT_EXIT(fatal_error("%s: cannot open", "/tmp/x\ny\t\x1b/ku32.dat"),
                testing::ExitedWithCode(1),
                "^chromafall: /tmp/x\\\\ny\\\\t\\\\x1b/ku32\\.dat: cannot open\n$");
}

}  // namespace

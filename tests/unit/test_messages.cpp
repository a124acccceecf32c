// Every message of the game is one line, whatever a path holds.
#include <gtest/gtest.h>

#include <cstring>

#include "lifecycle/fatal_error.h"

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
    // The C1 controls, in UTF-8 and as lone bytes; CSI (U+009B, byte 0x9b) starts a terminal
    // command just as ESC [ does.
    {"/tmp/\xc2\x9b"
     "31m",
     "/tmp/\\u009b31m"},
    {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},  // U+00A0 is no control
    {"/tmp/\x9b"
     "31m",
     "/tmp/\\x9b31m"},
    {"\x85", "\\x85"},
    // The line and paragraph separators; their neighbours stay.
    {"a\xe2\x80\xa8"
     "b\xe2\x80\xa9"
     "c\xe2\x80\xa7",
     "a\\u2028b\\u2029c\xe2\x80\xa7"},
    // Bytes that are not UTF-8: each escaped on its own, what follows read afresh.
    {"\xff\xfe", "\\xff\\xfe"},
    {"\xc3(", "\\xc3("},                           // a sequence cut short
    {"\xe6\x97", "\\xe6\\x97"},                    // cut short by the end of the text
    {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
    {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},      // four bytes, well formed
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

// Nor splits a character: one that does not fit whole is left out.
TEST(EscapeLine, ACutNeverSplitsACharacter) {
    char out[16];
    escape_line("ab\xe6\x97\xa5", out, 5);
    EXPECT_STREQ(out, "ab");
    escape_line("ab\xe6\x97\xa5", out, 6);
    EXPECT_STREQ(out, "ab\xe6\x97\xa5");
    escape_line("ab\xe2\x80\xa8", out, 8);
    EXPECT_STREQ(out, "ab");
}

TEST(FatalError, TheMessageIsOneLineWhateverThePathHolds) {
    EXPECT_EXIT(fatal_error("%s: cannot open", "/tmp/x\ny\t\x1b/ku32.dat"),
                testing::ExitedWithCode(1),
                "^chromafall: /tmp/x\\\\ny\\\\t\\\\x1b/ku32\\.dat: cannot open\n$");
}

}  // namespace

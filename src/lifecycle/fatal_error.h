// The one error exit, and the escaped line it prints.
#pragma once

#include <allegro.h>

#include <cstddef>

// Prints "chromafall: <message>" on stderr in one line, closes the window and exits with code 1.
// Allocates nothing, so it also serves when memory has run out.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a failure the player can mend: "chromafall: <advice> (<path>: <detail>)", the
// advice saying in the player's words what is wrong and what to do, the detail what failed; the
// path, when not null nor empty, is the file the detail is about, which a box that would not
// fit the screen shortens.
[[noreturn]] void fatal_advice(const char* advice, const char* path, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies `text` into `out` (of `size` bytes, at least 1) with every control character written
// as an escape: "\n", "\t", "\r", and "\x1b"-style for the other bytes below 32 and 127 and
// for every byte that is not part of well-formed UTF-8; "\u009b"-style for the C1 controls
// (U+0080 to U+009F) and the line and paragraph separators (U+2028, U+2029). Other characters
// stay as they are. Cut before an escape or a character that does not fit whole; always
// terminated.
void escape_line(const char* text, char* out, std::size_t size);

// A bitmap the game cannot do without: a failed creation ends the program through fatal_error,
// naming `what`.
BITMAP* create_required_bitmap(int w, int h, const char* what);

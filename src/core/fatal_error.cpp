/*
 * Ends the program on an error it cannot survive: the message is formatted, its control characters
 * are escaped to keep it on one line, and it is reported before Allegro closes the window.
 */
#include "core/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sys/os.h"
#include "sys/test_seam.h"

void escape_line(const char* text, char* out, std::size_t size) {
    std::size_t used = 0;
    for (const char* c = text; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        char escape[5] = {0};
        if (byte == '\n')
            std::strcpy(escape, "\\n");
        else if (byte == '\t')
            std::strcpy(escape, "\\t");
        else if (byte == '\r')
            std::strcpy(escape, "\\r");
        else if (byte < 32 || byte == 127)
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        else
            escape[0] = *c;
        const std::size_t length = std::strlen(escape);
        // The >= keeps a byte for the terminator and drops an escape whole: with size 8 and 5
        // bytes used, the four of "\x1b" do not fit and copying ends.
        if (used + length >= size)
            break;
        std::memcpy(out + used, escape, length);
        used += length;
    }
    out[used] = '\0';
}

void fatal_error(const char* format, ...) {
    // Static, not on the stack, and no allocation: this also reports a stack or heap run out.
    static char message[2048];
    // One byte can become an escape of four, so the worst case is 2047 * 4 bytes, 12 for the
    // prefix and a terminator: 8201 of the 8208 here.
    static char line[sizeof message * 4 + 16];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::strcpy(line, "chromafall: ");
    const std::size_t prefix = std::strlen(line);
    escape_line(message, line + prefix, sizeof line - prefix);
    os_report_error(line);
    allegro_exit();  // closes the window
    std::exit(1);
}

BITMAP* create_required_bitmap(int w, int h, const char* what) {
    BITMAP* bmp = plat_create_bitmap(w, h);
    if (!bmp)
        fatal_error("cannot create the %s bitmap (%dx%d): out of memory", what, w, h);
    return bmp;
}

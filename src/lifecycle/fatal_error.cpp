#include "lifecycle/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/regular_file.h"
#include "sys/os.h"

namespace {

// The length of the well-formed UTF-8 character at `c` (its code point in `code`), or 0 when the
// bytes there are not one: a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a value past U+10FFFF.
int utf8_length(const unsigned char* c, unsigned& code) {
    int length;
    unsigned least;
    if (c[0] >= 0xc2 && c[0] <= 0xdf) {
        length = 2, least = 0x80, code = c[0] & 0x1fu;
    } else if (c[0] >= 0xe0 && c[0] <= 0xef) {
        length = 3, least = 0x800, code = c[0] & 0x0fu;
    } else if (c[0] >= 0xf0 && c[0] <= 0xf4) {
        length = 4, least = 0x10000, code = c[0] & 0x07u;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((c[i] & 0xc0) != 0x80)  // the terminating zero ends a cut sequence here too
            return 0;
        code = (code << 6) | (c[i] & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

}  // namespace

void escape_line(const char* text, char* out, std::size_t size) {
    std::size_t used = 0;
    const auto* c = reinterpret_cast<const unsigned char*>(text);
    while (*c) {
        char escape[8] = {0};
        std::size_t taken = 1;  // bytes of `text` the escape stands for
        unsigned code = 0;
        if (*c == '\n') {
            std::strcpy(escape, "\\n");
        } else if (*c == '\t') {
            std::strcpy(escape, "\\t");
        } else if (*c == '\r') {
            std::strcpy(escape, "\\r");
        } else if (*c < 32 || *c == 127) {
            std::snprintf(escape, sizeof escape, "\\x%02x", *c);
        } else if (*c < 128) {
            escape[0] = static_cast<char>(*c);
        } else if (const int length = utf8_length(c, code); length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", *c);  // not UTF-8
        } else {
            taken = std::size_t(length);
            // The C1 controls and the line and paragraph separators move a terminal's cursor
            // or act as commands; every other character shows as itself.
            if ((code >= 0x80 && code <= 0x9f) || code == 0x2028 || code == 0x2029)
                std::snprintf(escape, sizeof escape, "\\u%04x", code);
            else
                std::memcpy(escape, c, taken);
        }
        const std::size_t length = std::strlen(escape);
        if (used + length >= size)
            break;
        std::memcpy(out + used, escape, length);
        used += length;
        c += taken;
    }
    out[used] = '\0';
}

namespace {

// Static, not on the stack, and no allocation: this also reports a stack or heap run out.
char message[2048];
char report[sizeof message * 6 + 64];

// Appends `text`, escaped, to the report; its length there.
std::size_t append_escaped(const char* text) {
    const std::size_t used = std::strlen(report);
    escape_line(text, report + used, sizeof report - used);
    return std::strlen(report) - used;
}

[[noreturn]] void report_and_exit(std::size_t path_at, std::size_t path_size) {
    os_report_error(report, path_at, path_size);
    allegro_exit();  // closes the window
    std::exit(1);
}

}  // namespace

void fatal_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::strcpy(report, "chromafall: ");
    append_escaped(message);
    report_and_exit(0, 0);
}

void fatal_advice(const char* advice, const char* path, const char* format, ...) {
    std::strcpy(report, "chromafall: ");
    append_escaped(advice);
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    append_escaped(" (");
    const std::size_t path_at = std::strlen(report);
    std::size_t path_size = 0;
    if (path && *path) {
        path_size = append_escaped(path);
        append_escaped(": ");
    }
    append_escaped(message);
    append_escaped(")");
    report_and_exit(path_size ? path_at : 0, path_size);
}

BITMAP* create_required_bitmap(int w, int h, const char* what) {
    BITMAP* bmp = os_create_bitmap(w, h);
    if (!bmp)
        fatal_advice(out_of_memory_text, nullptr,
                     "cannot create the %s bitmap (%dx%d): out of memory", what, w, h);
    return bmp;
}

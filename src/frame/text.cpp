/*
 * Both print functions hand their arguments and an Allegro output routine to one helper, which
 * formats the line and then draws it.
 */
#include "frame/text.h"

#include <cstdarg>
#include <cstdio>

namespace {

using TextOut = void (*)(BITMAP*, const FONT*, const char*, int, int, int, int);

// Formats one line and draws it with the background mode in force.
void print_formatted(TextOut out, BITMAP* bmp, int x, int y, int colour, const char* format,
                     std::va_list args) {
    char line[512];
    // Text past 511 characters is cut off; the result stays terminated.
    std::vsnprintf(line, sizeof line, format, args);
    // _textmode is read at each draw, so the last mode set applies.
    out(bmp, font, line, x, y, colour, _textmode);
}

}  // namespace

void set_text_mode(int mode) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    text_mode(mode);
#pragma GCC diagnostic pop
}

void print_text(BITMAP* bmp, int x, int y, int colour, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    print_formatted(textout_ex, bmp, x, y, colour, format, args);
    // The va_list must be ended in the function that started it.
    va_end(args);
}

void print_text_centre(BITMAP* bmp, int x, int y, int colour, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    print_formatted(textout_centre_ex, bmp, x, y, colour, format, args);
    va_end(args);
}

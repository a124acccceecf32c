// Text in Allegro's built-in font with the library's state-based background mode.
#pragma once

#include <allegro.h>

// -1: transparent background from now on; otherwise the background colour of each glyph cell.
void set_text_mode(int mode);
void print_text(BITMAP* bmp, int x, int y, int colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void print_text_centre(BITMAP* bmp, int x, int y, int colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The headless world every unit test runs in: Allegro without a system driver, 16-bit colour,
// a memory bitmap as the screen, the two long-lived layers and the real "ku32.dat".
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include "support/test_platform.h"

// Resets the scripted platform, the timer counters, the stop request and key[] before each test.
class Headless : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
};

// readkey() values of a few keys: the scancode in the high byte, the ASCII code in the low one.
constexpr int escape_key = (KEY_ESC << 8) | 27;
constexpr int a_key = (KEY_A << 8) | 'a';
constexpr int space_key = (KEY_SPACE << 8) | ' ';
constexpr int down_key = KEY_DOWN << 8;

// Path of the datafile the build made.
const char* built_datafile();

// Colour of a pixel as (r, g, b), whatever the pixel layout.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
Rgb pixel_rgb(BITMAP* bmp, int x, int y);
Rgb colour_rgb(int colour);
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Whether two bitmaps hold the same pixels in a rectangle (the whole bitmap by default).
bool same_pixels(BITMAP* a, BITMAP* b, int x = 0, int y = 0, int w = -1, int h = -1);
// Number of pixels that differ between two bitmaps of one size.
int differing_pixels(BITMAP* a, BITMAP* b);

// Drawing helpers of the art generator: colours, light, canvases and text.
#pragma once

#include <allegro.h>

namespace art {

constexpr int t = 32;  // the game's tile size

struct Rgb {
    int r, g, b;
};

int col(Rgb c);     // the 24-bit pixel of a colour
int transparent();  // magenta, which dat turns into the mask colour

Rgb mix(Rgb a, Rgb b, double k);  // k 0 gives a, 1 gives b
Rgb shade(Rgb c, double k);       // k > 0 lightens towards white, k < 0 darkens towards black

// The colour of a surface of colour `base` whose normal leans (nx, ny) out of the screen's
// plane (|n| <= 1, y pointing down), lit from the upper left. A flat surface keeps `base`.
Rgb lit(Rgb base, double nx, double ny, double shine = 0.0);

// A 24-bit bitmap, all transparent. Ends the generator when it cannot be had.
BITMAP* canvas(int w, int h);

// A tube `width` pixels thick laid around the rectangle [x0, x1) x [y0, y1): paints every pixel
// of `bmp` outside the rectangle and within `width` of it. Its corners are round, or mitred like
// a picture frame. The shading depends only on where a pixel lies across the tube and on which
// side of the rectangle, so pieces cut from it join without seams.
void tube_around(BITMAP* bmp, int x0, int y0, int x1, int y1, int width, Rgb base, bool mitred);

// Text in Allegro's 8x8 font with a dark shadow one pixel down and right.
void label(BITMAP* bmp, const char* text, int centre_x, int y, Rgb ink, Rgb shadow);

}  // namespace art

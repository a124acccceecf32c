#include "gems.h"

#include <algorithm>
#include <cmath>

#include "palette.h"

namespace art {

namespace {

enum class Symbol { ring, star, triangle, bars };

struct Look {
    Rgb body;
    Symbol symbol;
    double tone;    // of the symbol against the body: > 0 lighter, < 0 darker
    bool precious;  // finer facets and extra sparkle
};

Rgb body(int colour) {
    return {gem_rgb[colour][0], gem_rgb[colour][1], gem_rgb[colour][2]};
}

// Each colour's body from the shared palette, with a symbol of its own.
const Look looks[5] = {
    {body(0), Symbol::ring, 0, false},        // unused
    {body(1), Symbol::ring, 0.62, false},     // colour 1: red ring
    {body(2), Symbol::star, 0.85, true},      // colour 2: the rare aqua star
    {body(3), Symbol::triangle, 0.6, false},  // colour 3: blue triangle
    {body(4), Symbol::bars, -0.62, false},    // colour 4: yellow, two bars
};

// Whether the face point (x, y), measured from the face's centre in pixels, lies on the symbol
// of a face `r` pixels from centre to edge.
bool on_triangle(double x, double y, double r, double top, double base, double half_width) {
    top *= r, base *= r;
    return y >= top && y <= base && std::fabs(x) <= (y - top) / (base - top) * half_width * r;
}

bool on_symbol(Symbol s, double x, double y, double r) {
    const double ax = std::fabs(x) / r, ay = std::fabs(y) / r;
    switch (s) {
        case Symbol::ring: {
            const double d = std::hypot(x, y) / r;
            return d >= 0.42 && d <= 0.78;
        }
        case Symbol::star:  // four points, the sparkle of a cut stone
            return std::pow(ax, 0.6) + std::pow(ay, 0.6) <= std::pow(0.95, 0.6);
        case Symbol::triangle:  // pointing up, hollow
            return on_triangle(x, y, r, -0.9, 0.7, 0.95) &&
                   !on_triangle(x, y - 0.1 * r, r, -0.35, 0.42, 0.55);
        case Symbol::bars:
            return ax <= 0.75 && ay >= 0.18 && ay <= 0.5;
    }
    return false;
}

}  // namespace

Rgb gem_colour(int colour) {
    return looks[colour].body;
}

void draw_gem(BITMAP* bmp, int x0, int y0, int size, int colour) {
    const Look& look = looks[colour];
    const int bevel = std::max(1, size * 5 / 32);
    const double face_r = (size - 2.0 * (bevel + 1)) / 2.0;
    const double mid = size / 2.0;
    const bool detailed = size >= 16;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int left = x, top = y, right = size - 1 - x, bottom = size - 1 - y;
            const int edge = std::min(std::min(left, top), std::min(right, bottom));
            const double fx = x + 0.5 - mid, fy = y + 0.5 - mid;
            Rgb p;
            if (edge == 0) {
                p = shade(look.body, -0.62);  // the rim that sets each block apart
            } else if (edge <= bevel) {
                // Four facets sloping away from the face, split along the diagonals.
                double nx = 0, ny = 0;
                const double slope = 0.72;
                if (top == edge && top <= std::min(left, right))
                    ny = -slope;
                else if (bottom == edge && bottom <= std::min(left, right))
                    ny = slope;
                else if (left == edge)
                    nx = -slope;
                else
                    nx = slope;
                if (look.precious) {  // a brilliant cut: each facet in two, tilted apart
                    if (ny != 0)
                        nx = fx < 0 ? -0.3 : 0.3;
                    else
                        ny = fy < 0 ? -0.3 : 0.3;
                }
                p = lit(look.body, nx, ny, 0.55);
            } else {
                // The table: a gentle dome, lit from the upper left.
                p = lit(look.body, 0.3 * fx / face_r, 0.3 * fy / face_r, 0.35);
                if (detailed) {
                    if (on_symbol(look.symbol, fx, fy, face_r)) {
                        p = shade(look.body, look.tone);
                    } else if (on_symbol(look.symbol, fx - 1, fy - 1, face_r)) {
                        // The symbol stands out of the table: a lip below and right of it.
                        p = shade(look.body, look.tone > 0 ? -0.28 : 0.3);
                    }
                }
            }
            putpixel(bmp, x0 + x, y0 + y, col(p));
        }
    if (!detailed)
        return;
    // A glint on the upper-left facets; the rare gem sparkles at its lower-right corner too.
    auto sparkle = [&](int cx, int cy, int arm) {
        const int white = makecol24(255, 255, 255);
        for (int d = -arm; d <= arm; ++d) {
            putpixel(bmp, x0 + cx + d, y0 + cy, white);
            putpixel(bmp, x0 + cx, y0 + cy + d, white);
        }
    };
    sparkle(3, 3, 1);
    if (look.precious) {
        sparkle(size - 4, size - 4, 1);
        putpixel(bmp, x0 + size / 2, y0 + 2, makecol24(255, 255, 255));
    }
}

BITMAP* block_image(int colour) {
    BITMAP* bmp = canvas(t, t);
    draw_gem(bmp, 0, 0, t, colour);
    return bmp;
}

}  // namespace art

/*
 * Computes colours as plain integers and paints them into 24-bit Allegro bitmaps, clamping
 * channels to 0..255 only when col packs a pixel. shade blends towards white or black, and lit
 * turns a surface's tilt into such a blend. tube_around measures each pixel's distance from a
 * rectangle and calls lit for those between the tube's two border lines.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace art {

int col(Rgb c) {
    return makecol24(std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255));
}

int transparent() {
    return makecol24(255, 0, 255);
}

Rgb mix(Rgb a, Rgb b, double k) {
    auto m = [k](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * k)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb shade(Rgb c, double k) {
    // lit can ask for less than -1: a normal turned straight away from the light gives about
    // -1.27, which stops at black here.
    k = std::clamp(k, -1.0, 1.0);
    return k >= 0 ? mix(c, {255, 255, 255}, k) : mix(c, {0, 0, 0}, -k);
}

Rgb lit(Rgb base, double nx, double ny, double shine) {
    const double len = std::sqrt(nx * nx + ny * ny);
    if (len > 1.0) {
        nx /= len;
        ny /= len;
    }
    const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    // Light from the upper left and in front; the viewer looks straight in.
    const double lx = -0.45, ly = -0.6, lz = 0.66;
    const double diffuse = nx * lx + ny * ly + nz * lz - lz;  // 0 on a flat surface
    Rgb c = shade(base, diffuse * 0.9);
    if (shine > 0) {
        const double hx = lx, hy = ly, hz = lz + 1.0;  // half-way vector, unnormalised
        const double h = (nx * hx + ny * hy + nz * hz) / std::sqrt(hx * hx + hy * hy + hz * hz);
        // Even a flat surface gets some highlight: h is about 0.91 there, and its 24th power about
        // 0.11.
        c = mix(c, {255, 255, 255}, shine * std::pow(std::max(0.0, h), 24.0));
    }
    return c;
}

BITMAP* canvas(int w, int h) {
    BITMAP* bmp = create_bitmap_ex(24, w, h);
    if (!bmp) {
        std::fprintf(stderr, "chromafall_art: cannot create a %dx%d bitmap\n", w, h);
        std::exit(1);
    }
    clear_to_color(bmp, transparent());
    return bmp;
}

void label(BITMAP* bmp, const char* text, int centre_x, int y, Rgb ink, Rgb shadow) {
    // The shadow goes first so that the ink covers it; background -1 leaves the pixels around the
    // letters alone.
    textout_centre_ex(bmp, font, text, centre_x + 1, y + 1, col(shadow), -1);
    textout_centre_ex(bmp, font, text, centre_x, y, col(ink), -1);
}

void tube_around(BITMAP* bmp, int x0, int y0, int x1, int y1, int width, Rgb base, bool mitred) {
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Zero within the rectangle's span on this axis, otherwise the signed distance past
            // the nearer edge.
            double ox = px - std::clamp(px, double(x0), double(x1));
            double oy = py - std::clamp(py, double(y0), double(y1));
            if (mitred && ox != 0 && oy != 0) {  // the nearer side of the corner gives way
                if (std::fabs(ox) >= std::fabs(oy))
                    oy = 0;
                else
                    ox = 0;
            }
            const double d = std::hypot(ox, oy);
            // Skipping d = 0 also keeps the divisions by d below valid.
            if (d <= 0 || d > width)
                continue;
            Rgb p;
            if (d <= 1 || d > width - 1) {
                // A flat line along both sides. The same edge piece serves above and below a
                // panel, so both lines are alike.
                p = shade(base, -0.5);
            } else {
                // On a straight side with width 8, d runs from 1.5 to 6.5 here, so across goes
                // from -0.625 to 0.625.
                const double across = (d - width / 2.0) / (width / 2.0);  // -1 inside, 1 outside
                p = lit(base, 0.95 * across * ox / d, 0.95 * across * oy / d, 0.8);
            }
            putpixel(bmp, x, y, col(p));
        }
}

}  // namespace art

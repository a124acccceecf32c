// The icon's pixels: each one the mean of 8 x 8 samples of the shapes.

#include "icon_art.h"

#include <algorithm>
#include <cmath>

#include "icon_shapes.h"

namespace art {
namespace {

using namespace icon_shapes;

constexpr int samples = 8;  // per pixel and axis, to smooth the edges

// The colour of a gem at (u, v), its own coordinates from 0 to 1, inside its outline. `rim` is the
// width of the dark edge, in the same units.
Colour gem_face(Colour c, double u, double v, double edge_distance, double rim) {
    if (edge_distance < rim)
        return shade(c, rim_shade);
    const double du = u - 0.5, dv = v - 0.5;
    if (std::max(std::fabs(du), std::fabs(dv)) < 0.5 - inset) {
        const double along = ((u + v) / 2 - inset) / (1 - 2 * inset);
        Colour face = shade(c, table_light - table_fall * along);
        const double gx = (u - glint_x) / glint_rx, gy = (v - glint_y) / glint_ry;
        if (gx * gx + gy * gy < 1)
            face = mix(face, white, glint_white);
        return face;
    }
    // The nearest side decides the facet.
    const double left = u, right = 1 - u, top = v, bottom = 1 - v;
    const double nearest = std::min(std::min(left, right), std::min(top, bottom));
    if (nearest == top)
        return shade(c, facet_top);
    if (nearest == left)
        return shade(c, facet_left);
    if (nearest == right)
        return shade(c, facet_right);
    return shade(c, facet_bottom);
}

// One sample of the picture, as colour and opacity: the gems over their soft shadow.
void sample(const std::vector<Cell>& cells, int size, double x, double y, double out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (size >= shadow_from) {
        const double offset = size * shadow_offset, blur = size * shadow_blur;
        double shadow = 0;
        for (const Cell& cell : cells) {
            const double d = rounded_square(x - offset, y - offset, cell.x, cell.y, cell.side,
                                            cell.side * corner);
            shadow = std::max(shadow, std::clamp(0.5 - d / blur, 0.0, 1.0));
        }
        out[3] = shadow_opacity * shadow;  // black: colour stays 0
    }
    for (int i = 0; i < 4; ++i) {
        const Cell& cell = cells[i];
        const double d = rounded_square(x, y, cell.x, cell.y, cell.side, cell.side * corner);
        if (d >= 0)
            continue;
        const Colour c = gem_face(gem_colours[i], (x - cell.x) / cell.side,
                                  (y - cell.y) / cell.side, -d, rim_of(cell));
        // Opaque over whatever lies below.
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = 1;
        break;
    }
    // A four-pointed star, where it is big enough to read.
    if (size >= sparkle_from) {
        const Cell& cell = cells[3];
        const double reach = cell.side * sparkle_reach;
        const double sx = std::fabs(x - (cell.x + cell.side * sparkle_x)) / reach;
        const double sy = std::fabs(y - (cell.y + cell.side * sparkle_y)) / reach;
        if (std::sqrt(sx) + std::sqrt(sy) < 1) {
            for (int k = 0; k < 3; ++k)
                out[k] = 255;
            out[3] = 1;
        }
    }
}

}  // namespace

std::vector<Rgba> draw_icon(int size) {
    const std::vector<Cell> cells = layout(size);
    std::vector<Rgba> pixels(static_cast<std::size_t>(size) * size);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    double s[4];
                    sample(cells, size, px + (sx + 0.5) / samples, py + (sy + 0.5) / samples, s);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += k < 3 ? s[k] * s[3] : s[3];
                }
            const double alpha = sum[3] / (samples * samples);
            auto channel = [&](int k) {
                const double v = sum[3] > 0 ? sum[k] / sum[3] : 0;
                return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            pixels[static_cast<std::size_t>(py) * size + px] = {
                channel(0), channel(1), channel(2),
                static_cast<std::uint8_t>(std::clamp(std::lround(alpha * 255), 0L, 255L))};
        }
    return pixels;
}

}  // namespace art

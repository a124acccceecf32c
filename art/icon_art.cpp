// The icon's drawing: every shape and shade is defined once here, and both the pixels and the
// scalable picture are made from them.

#include "icon_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "palette.h"

namespace art {
namespace {

constexpr int samples = 8;       // per pixel and axis, to smooth the edges
constexpr double corner = 0.14;  // the gems' corner radius, in gem sides

// The dark rim: its shade, and its width in gem sides (at least a pixel).
constexpr double rim_shade = -0.55;
constexpr double rim_width = 0.045;
// The flat table in the middle begins this far in from each side, in gem sides; lit from the
// top-left, its shade runs from table_light to table_light - table_fall along the diagonal.
constexpr double inset = 0.27;
constexpr double table_light = 0.22;
constexpr double table_fall = 0.38;
// The glint on the table: an ellipse, its centre and half axes in gem sides, and how white.
constexpr double glint_x = 0.38, glint_y = 0.37, glint_rx = 0.085, glint_ry = 0.055;
constexpr double glint_white = 0.8;
// The four facets between rim and table.
constexpr double facet_top = 0.42, facet_left = 0.2, facet_right = -0.25, facet_bottom = -0.45;
// The soft shadow, down and to the right, from this size up: offset and blur in icon sides.
constexpr int shadow_from = 32;
constexpr double shadow_offset = 0.025, shadow_blur = 0.03, shadow_opacity = 0.35;
// The sparkle on the rare aqua gem, from this size up: its centre and reach in gem sides.
constexpr int sparkle_from = 48;
constexpr double sparkle_x = 0.76, sparkle_y = 0.25, sparkle_reach = 0.2;

struct Colour {
    double r, g, b;
};

Colour gem_body(int colour) {
    return {double(gem_rgb[colour][0]), double(gem_rgb[colour][1]), double(gem_rgb[colour][2])};
}
// Top-left, top-right, bottom-left, bottom-right.
const Colour gem_colours[4] = {gem_body(1), gem_body(4), gem_body(3), gem_body(2)};

constexpr Colour white = {255, 255, 255};

Colour mix(Colour a, Colour b, double k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
}

// k > 0 lightens towards white, k < 0 darkens towards black.
Colour shade(Colour c, double k) {
    return k >= 0 ? mix(c, white, k) : mix(c, {0, 0, 0}, -k);
}

// Signed distance from (x, y) to a square of side `side` at (x0, y0) with corners rounded by
// `radius`: negative inside.
double rounded_square(double x, double y, double x0, double y0, double side, double radius) {
    const double half = side / 2;
    const double qx = std::fabs(x - x0 - half) - (half - radius);
    const double qy = std::fabs(y - y0 - half) - (half - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

struct Cell {
    double x, y, side;  // in pixels
};

// The two-by-two layout of one size, snapped to whole pixels so that small icons stay sharp.
std::vector<Cell> layout(int size) {
    int gap = std::max(1, static_cast<int>(std::lround(size * 0.05)));
    const int margin = std::max(1, static_cast<int>(std::lround(size * 0.04)));
    if ((size - gap) % 2 != 0)
        ++gap;
    const int side = (size - 2 * margin - gap) / 2;
    const int start = (size - 2 * side - gap) / 2;
    std::vector<Cell> cells;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            cells.push_back({static_cast<double>(start + col * (side + gap)),
                             static_cast<double>(start + row * (side + gap)),
                             static_cast<double>(side)});
    return cells;
}

double rim_of(const Cell& cell) {
    return std::max(1.0, cell.side * rim_width);
}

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

// SVG text: numbers with a few decimals, colours as #rrggbb.
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string hex(Colour c) {
    auto channel = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return text;
}

std::string rounded_rect(double x, double y, double side, double radius, const std::string& fill) {
    return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(side) + "\" height=\"" +
           num(side) + "\" rx=\"" + num(radius) + "\" fill=\"" + fill + "\"/>\n";
}

std::string polygon(const std::vector<double>& points, const std::string& fill) {
    std::string s = "<polygon points=\"";
    for (std::size_t i = 0; i < points.size(); i += 2)
        s += (i ? " " : "") + num(points[i]) + "," + num(points[i + 1]);
    return s + "\" fill=\"" + fill + "\"/>\n";
}

// One gem: the rim, the facets inside it (each a triangle from the centre to two corners, cut
// by the rim's inner outline), the table with its light and the glint.
std::string svg_gem(const Cell& cell, int index) {
    const Colour c = gem_colours[index];
    const double x = cell.x, y = cell.y, s = cell.side, rim = rim_of(cell);
    const std::string id = std::to_string(index);
    std::string out = rounded_rect(x, y, s, s * corner, hex(shade(c, rim_shade)));
    out += "<clipPath id=\"inner" + id + "\">" +
           rounded_rect(x + rim, y + rim, s - 2 * rim, std::max(0.0, s * corner - rim), "#000") +
           "</clipPath>\n";
    out += "<g clip-path=\"url(#inner" + id + ")\">\n";
    const double cx = x + s / 2, cy = y + s / 2, x1 = x + s, y1 = y + s;
    out += polygon({x, y, x1, y, cx, cy}, hex(shade(c, facet_top)));
    out += polygon({x, y, cx, cy, x, y1}, hex(shade(c, facet_left)));
    out += polygon({x1, y, x1, y1, cx, cy}, hex(shade(c, facet_right)));
    out += polygon({x, y1, cx, cy, x1, y1}, hex(shade(c, facet_bottom)));
    out += "</g>\n";
    // The table's shade crosses the body colour where table_light - table_fall * along is 0.
    out += "<linearGradient id=\"table" + id + "\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">" +
           "<stop offset=\"0\" stop-color=\"" + hex(shade(c, table_light)) + "\"/>" +
           "<stop offset=\"" + num(table_light / table_fall) + "\" stop-color=\"" + hex(c) +
           "\"/><stop offset=\"1\" stop-color=\"" + hex(shade(c, table_light - table_fall)) +
           "\"/></linearGradient>\n";
    out += "<rect x=\"" + num(x + s * inset) + "\" y=\"" + num(y + s * inset) + "\" width=\"" +
           num(s * (1 - 2 * inset)) + "\" height=\"" + num(s * (1 - 2 * inset)) +
           "\" fill=\"url(#table" + id + ")\"/>\n";
    out += "<ellipse cx=\"" + num(x + s * glint_x) + "\" cy=\"" + num(y + s * glint_y) +
           "\" rx=\"" + num(s * glint_rx) + "\" ry=\"" + num(s * glint_ry) +
           "\" fill=\"#ffffff\" fill-opacity=\"" + num(glint_white) + "\"/>\n";
    return out;
}

// The sparkle's outline, |x|^1/2 + |y|^1/2 = 1: each quarter is a parabola, one quadratic curve
// from point to point with its control at the centre.
std::string svg_sparkle(const Cell& cell) {
    const double cx = cell.x + cell.side * sparkle_x, cy = cell.y + cell.side * sparkle_y;
    const double r = cell.side * sparkle_reach;
    const std::string c = num(cx) + "," + num(cy);
    return "<path d=\"M" + num(cx + r) + "," + num(cy) + " Q" + c + " " + num(cx) + "," +
           num(cy + r) + " Q" + c + " " + num(cx - r) + "," + num(cy) + " Q" + c + " " + num(cx) +
           "," + num(cy - r) + " Q" + c + " " + num(cx + r) + "," + num(cy) +
           "Z\" fill=\"#ffffff\"/>\n";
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

std::string icon_svg(int size) {
    const std::vector<Cell> cells = layout(size);
    const std::string side = std::to_string(size);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- SPDX-License-Identifier: MIT -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
    // The shadow's edge ramps over the blur width; a Gaussian of about 0.4 of it matches.
    const double offset = size * shadow_offset, blur = size * shadow_blur;
    out +=
        "<filter id=\"soft\" x=\"-10%\" y=\"-10%\" width=\"120%\" height=\"120%\">"
        "<feGaussianBlur stdDeviation=\"" +
        num(0.4 * blur) + "\"/></filter>\n";
    out += "<g filter=\"url(#soft)\" opacity=\"" + num(shadow_opacity) + "\">\n";
    for (const Cell& cell : cells)
        out += rounded_rect(cell.x + offset, cell.y + offset, cell.side, cell.side * corner,
                            "#000000");
    out += "</g>\n";
    for (int i = 0; i < 4; ++i)
        out += svg_gem(cells[i], i);
    out += svg_sparkle(cells[3]);
    return out + "</svg>\n";
}

}  // namespace art

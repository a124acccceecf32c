// The icon as an SVG document, drawn from its shapes and shades.

#include "icon_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "icon_shapes.h"

namespace art {
namespace {

using namespace icon_shapes;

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

std::string icon_svg(int size) {
    const std::vector<Cell> cells = layout(size);
    const std::string side = std::to_string(size);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- SPDX-License-Identifier: MIT -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
    if (size >= shadow_from) {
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
    }
    for (int i = 0; i < 4; ++i)
        out += svg_gem(cells[i], i);
    if (size >= sparkle_from)
        out += svg_sparkle(cells[3]);
    return out + "</svg>\n";
}

}  // namespace art

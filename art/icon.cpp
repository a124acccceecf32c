// Draws the desktop icon: four cut gems in the game's colours, two by two, at each size asked for,
// into <folder>/hicolor/<size>x<size>/apps/<name>.png.
//
// Usage: chromafall_icon <folder> <name> <size>...

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "palette.h"
#include "png.h"

namespace {

constexpr int samples = 8;  // per pixel and axis, to smooth the edges
constexpr int max_size = 1024;
constexpr double corner = 0.14;  // the gems' corner radius, in gem sides

struct Colour {
    double r, g, b;
};

// Top-left, top-right, bottom-left, bottom-right.
Colour gem_body(int colour) {
    return {double(art::gem_rgb[colour][0]), double(art::gem_rgb[colour][1]),
            double(art::gem_rgb[colour][2])};
}
const Colour gem_colours[4] = {gem_body(1), gem_body(4), gem_body(3), gem_body(2)};

Colour mix(Colour a, Colour b, double k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
}

// k > 0 lightens towards white, k < 0 darkens towards black.
Colour shade(Colour c, double k) {
    return k >= 0 ? mix(c, {255, 255, 255}, k) : mix(c, {0, 0, 0}, -k);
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

// The colour of a gem at (u, v), its own coordinates from 0 to 1, inside its outline. `rim` is the
// width of the dark edge, in the same units.
Colour gem_face(Colour c, double u, double v, double edge_distance, double rim) {
    if (edge_distance < rim)
        return shade(c, -0.55);
    constexpr double inset = 0.27;  // where the flat table begins
    const double du = u - 0.5, dv = v - 0.5;
    if (std::max(std::fabs(du), std::fabs(dv)) < 0.5 - inset) {
        // The table: lit from the top-left, with a glint.
        const double along = ((u + v) / 2 - inset) / (1 - 2 * inset);
        Colour face = shade(c, 0.22 - 0.38 * along);
        const double gx = (u - 0.38) / 0.085, gy = (v - 0.37) / 0.055;
        if (gx * gx + gy * gy < 1)
            face = mix(face, {255, 255, 255}, 0.8);
        return face;
    }
    // The four facets between edge and table; the nearest side decides which.
    const double left = u, right = 1 - u, top = v, bottom = 1 - v;
    const double nearest = std::min(std::min(left, right), std::min(top, bottom));
    if (nearest == top)
        return shade(c, 0.42);
    if (nearest == left)
        return shade(c, 0.2);
    if (nearest == right)
        return shade(c, -0.25);
    return shade(c, -0.45);
}

// One sample of the picture, as colour and opacity: the gems over their soft shadow.
void sample(const std::vector<Cell>& cells, int size, double x, double y, double out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    // The shadow, down and to the right, only where there is room for it.
    if (size >= 32) {
        const double offset = size * 0.025, blur = size * 0.03;
        double shadow = 0;
        for (const Cell& cell : cells) {
            const double d = rounded_square(x - offset, y - offset, cell.x, cell.y, cell.side,
                                            cell.side * corner);
            shadow = std::max(shadow, std::clamp(0.5 - d / blur, 0.0, 1.0));
        }
        out[3] = 0.35 * shadow;  // black: colour stays 0
    }
    for (int i = 0; i < 4; ++i) {
        const Cell& cell = cells[i];
        const double d = rounded_square(x, y, cell.x, cell.y, cell.side, cell.side * corner);
        if (d >= 0)
            continue;
        const double rim = std::max(1.0, cell.side * 0.045);
        const Colour c =
            gem_face(gem_colours[i], (x - cell.x) / cell.side, (y - cell.y) / cell.side, -d, rim);
        // Opaque over whatever lies below.
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = 1;
        break;
    }
    // A sparkle on the rare aqua gem, a four-pointed star, where it is big enough to read.
    if (size >= 48) {
        const Cell& cell = cells[3];
        const double reach = cell.side * 0.2;
        const double sx = std::fabs(x - (cell.x + cell.side * 0.76)) / reach;
        const double sy = std::fabs(y - (cell.y + cell.side * 0.25)) / reach;
        if (std::sqrt(sx) + std::sqrt(sy) < 1) {
            for (int k = 0; k < 3; ++k)
                out[k] = 255;
            out[3] = 1;
        }
    }
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <name> <size>...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1], name = argv[2];
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 16 || size > max_size) {
            std::fprintf(stderr, "chromafall_icon: size '%s' is not a whole number from 16 to %d\n",
                         argv[i], max_size);
            return 2;
        }
        const std::string dir =
            folder + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "chromafall_icon: cannot make %s: %s\n", dir.c_str(),
                         error.message().c_str());
            return 1;
        }
        const std::string path = dir + "/" + name + ".png";
        const int n = static_cast<int>(size);
        if (!write_png(path, n, n, draw_icon(n))) {
            std::fprintf(stderr, "chromafall_icon: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    return 0;
}

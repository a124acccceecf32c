// Draws every picture of "ku32.dat" into 24-bit image files, magenta where transparent, and
// writes manifest.txt: one line "<index> <RLE|BMP> <file>" per object, 0 to 97, which the build
// hands to Allegro's dat tool in that order.
//
// Usage: chromafall_art <output folder>

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int object_count = 98;
constexpr int t = 32;  // the game's tile size

struct Rgb {
    int r, g, b;
};

int col(Rgb c) {
    return makecol24(c.r, c.g, c.b);
}
int transparent() {
    return makecol24(255, 0, 255);
}

Rgb mix(Rgb a, Rgb b, double k) {
    auto m = [k](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * k)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb shade(Rgb c, double k) {  // k > 0 lightens towards white, k < 0 darkens towards black
    return k >= 0 ? mix(c, {255, 255, 255}, k) : mix(c, {0, 0, 0}, -k);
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

// The block images: a bevelled tile with a lit top-left, a shaded bottom-right and a glint.
const Rgb block_colours[5] = {
    {0, 0, 0},       // unused
    {214, 48, 48},   // colour 1: red
    {52, 178, 74},   // colour 2: green
    {58, 106, 224},  // colour 3: blue
    {236, 196, 40},  // colour 4: yellow
};

void draw_block(BITMAP* bmp, int x0, int y0, int size, Rgb c) {
    const int bevel = std::max(1, size / 8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb p = c;
            const int left = x, top = y, right = size - 1 - x, bottom = size - 1 - y;
            const int edge = std::min(std::min(left, top), std::min(right, bottom));
            if (edge < bevel) {
                // Lit from the top-left; the corners split along the diagonal.
                const int lit_side = std::min(top, left), dark_side = std::min(bottom, right);
                const bool lit =
                    lit_side < dark_side || (lit_side == dark_side && x + y < size - 1);
                p = shade(c, lit ? 0.45 : -0.45);
            } else {
                // A soft vertical gradient over the face.
                p = shade(c, 0.12 - 0.24 * y / size);
            }
            putpixel(bmp, x0 + x, y0 + y, col(p));
        }
    // A glint near the top-left of the face.
    const int g = std::max(1, size / 8);
    rectfill(bmp, x0 + bevel + g / 2, y0 + bevel + g / 2, x0 + bevel + g / 2 + g,
             y0 + bevel + g / 2 + g / 2, col(shade(c, 0.75)));
    // A thin dark outline keeps neighbouring blocks of one colour apart.
    rect(bmp, x0, y0, x0 + size - 1, y0 + size - 1, col(shade(c, -0.65)));
}

BITMAP* block_image(int colour) {
    BITMAP* bmp = canvas(t, t);
    draw_block(bmp, 0, 0, t, block_colours[colour]);
    return bmp;
}

// The metal of the panel frames, by distance from the middle of the 16-pixel band.
Rgb frame_metal(double from_middle) {
    const Rgb bronze = {176, 132, 64};
    const double k = std::min(1.0, std::fabs(from_middle) / 8.0);
    return k < 0.25  ? shade(bronze, 0.35)
           : k > 0.8 ? shade(bronze, -0.5)
                     : shade(bronze, 0.1 - k * 0.3);
}

BITMAP* frame_edge(bool horizontal) {
    BITMAP* bmp = horizontal ? canvas(t, t / 2) : canvas(t / 2, t);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const double across = horizontal ? y + 0.5 - t / 4.0 : x + 0.5 - t / 4.0;
            putpixel(bmp, x, y, col(frame_metal(across)));
        }
    return bmp;
}

// A rounded corner: (cx, cy) is the corner of the panel's inside, at a corner of the piece.
BITMAP* frame_corner(int cx, int cy) {
    BITMAP* bmp = canvas(t / 2, t / 2);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d <= t / 2.0)
                putpixel(bmp, x, y, col(frame_metal(d - t / 4.0)));
        }
    return bmp;
}

// Object 0: the board well. The board (x 32..447, y 0..447) gets a calm mid-tone slate with a
// faint cell grid, under a rim on its left, right and bottom; the rest stays transparent.
BITMAP* board_well() {
    BITMAP* bmp = canvas(480, 480);
    const int left = t, right = t + 13 * t,
              bottom = 14 * t;  // the board: [left, right) x [0, bottom)
    const Rgb slate = {104, 112, 136};
    for (int y = 0; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const bool grid = (x - left) % t == 0 || y % t == 0;
            putpixel(bmp, x, y, col(grid ? shade(slate, -0.08) : slate));
        }
    const Rgb rim = {150, 156, 178};  // light enough for the dark counter text that crosses it
    rectfill(bmp, left - 8, 0, left - 1, bottom + 7, col(rim));
    rectfill(bmp, right, 0, right + 7, bottom + 7, col(rim));
    rectfill(bmp, left - 8, bottom, right + 7, bottom + 7, col(rim));
    line(bmp, left - 8, 0, left - 8, bottom + 7, col(shade(rim, 0.3)));
    line(bmp, right + 7, 0, right + 7, bottom + 7, col(shade(rim, -0.4)));
    line(bmp, left - 8, bottom + 7, right + 7, bottom + 7, col(shade(rim, -0.4)));
    return bmp;
}

// Object 52: the background tile, a soft mid-tone weave.
BITMAP* background_tile() {
    BITMAP* bmp = canvas(t, t);
    const Rgb base = {118, 96, 128};
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x) {
            const bool weave = ((x / 8) + (y / 8)) % 2 == 0;
            const int along = weave ? x % 8 : y % 8;
            Rgb p = shade(base, weave ? 0.06 : -0.06);
            if (along == 0)
                p = shade(p, -0.12);
            putpixel(bmp, x, y, col(p));
        }
    return bmp;
}

// Object 69: "CHROMAFALL" spelled in small blocks of the four colours.
BITMAP* title_picture() {
    static const char* const glyphs[][7] = {
        {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "},  // C
        {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},  // H
        {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"},  // R
        {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "},  // O
        {"#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"},  // M
        {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"},  // A
        {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "},  // F
        {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"},  // L
    };
    const int word[] = {0, 1, 2, 3, 4, 5, 6, 5, 7, 7};  // C H R O M A F A L L
    constexpr int cell = 10;
    constexpr int letters = sizeof(word) / sizeof(word[0]);
    BITMAP* bmp = canvas(letters * 6 * cell - cell, 7 * cell);
    for (int i = 0; i < letters; ++i)
        for (int row = 0; row < 7; ++row)
            for (int c = 0; c < 5; ++c)
                if (glyphs[word[i]][row][c] == '#')
                    draw_block(bmp, (i * 6 + c) * cell, row * cell, cell,
                               block_colours[1 + (i + row / 2) % 4]);
    return bmp;
}

// Objects 90..97: the clock, from a full green gauge (90) through six stages to an empty red one
// (97). Each picture is one colour with a fill level, so every stage reads apart from the next.
BITMAP* clock_picture(int stage) {  // stage 0 (start) .. 7 (end)
    BITMAP* bmp = canvas(3 * t, t);
    const double k = stage / 7.0;
    const Rgb full = mix({64, 190, 80}, {220, 56, 40}, k);
    const Rgb empty = shade(full, -0.6);
    const int level = static_cast<int>(std::lround((t - 8) * (1.0 - k)));  // filled rows
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < 3 * t; ++x) {
            Rgb p = (t - 4 - y) < level && y >= 4 ? full : empty;
            if ((x / 4) % 2 == 0)
                p = shade(p, 0.08);
            putpixel(bmp, x, y, col(p));
        }
    rect(bmp, 0, 0, 3 * t - 1, t - 1, col(shade(full, -0.75)));
    rect(bmp, 1, 1, 3 * t - 2, t - 2, col(shade(full, 0.4)));
    return bmp;
}

BITMAP* filler() {
    BITMAP* bmp = canvas(1, 1);
    putpixel(bmp, 0, 0, makecol24(0, 0, 0));
    return bmp;
}

// What object n is, and its picture.
bool is_rle(int n) {
    switch (n) {
        case 0:
        case 13:
        case 19:
        case 25:
        case 31:
        case 37:
        case 43:
        case 67:
        case 69:
        case 78:
        case 81:
        case 86:
            return true;
        default:
            return false;
    }
}

BITMAP* draw_object(int n) {
    switch (n) {
        case 0:
            return board_well();
        case 13:
            return frame_edge(true);
        case 19:
            return frame_edge(false);
        case 25:
            return frame_corner(t / 2, 0);  // bottom-left: inside lies up and right
        case 31:
            return frame_corner(t / 2, t / 2);  // top-left: inside lies down and right
        case 37:
            return frame_corner(0, t / 2);  // top-right: inside lies down and left
        case 43:
            return frame_corner(0, 0);  // bottom-right: inside lies up and left
        case 52:
            return background_tile();
        case 67:
            return block_image(1);
        case 78:
            return block_image(2);
        case 81:
            return block_image(3);
        case 86:
            return block_image(4);
        case 69:
            return title_picture();
        default:
            if (n >= 90 && n <= 97)
                return clock_picture(n - 90);
            return filler();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "chromafall_art: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(24);
    const std::string folder = argv[1];
    const std::string manifest_path = folder + "/manifest.txt";
    std::FILE* manifest = std::fopen(manifest_path.c_str(), "w");
    if (!manifest) {
        std::perror(manifest_path.c_str());
        return 1;
    }
    for (int n = 0; n < object_count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "obj%02d.bmp", n);
        BITMAP* bmp = draw_object(n);
        const std::string path = folder + "/" + name;
        if (save_bitmap(path.c_str(), bmp, nullptr) != 0) {
            std::fprintf(stderr, "chromafall_art: cannot write %s\n", path.c_str());
            return 1;
        }
        destroy_bitmap(bmp);
        std::fprintf(manifest, "%d %s %s\n", n, is_rle(n) ? "RLE" : "BMP", name);
    }
    if (std::fclose(manifest) != 0) {
        std::perror(manifest_path.c_str());
        return 1;
    }
    return 0;
}
END_OF_MAIN()

// Writes the desktop icon at each size asked for, into
// <folder>/hicolor/<size>x<size>/apps/<name>.png, and the scalable one into
// <folder>/hicolor/scalable/apps/<name>.svg; or, with --window, the window's icons as a C++
// header the program includes.
//
// Usage: chromafall_icon <folder> <name> <size>...
//        chromafall_icon --window <header>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "icon_art.h"

namespace {

// The size whose layout the scalable icon takes: the largest the themes ask for.
constexpr int scalable_layout = 256;

std::string make_folder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return error ? "cannot make " + dir + ": " + error.message() : "";
}

// 8-bit RGBA, compressed as far as zlib goes. Empty when written, else what went wrong.
std::string write_png(const std::string& path, int size, const std::vector<art::Rgba>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return "cannot write " + path + ": " + std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Made before libpng may jump back to setjmp, which leaves nothing changed after it to undo.
    std::vector<png_bytep> rows;
    for (int y = 0; y < size; ++y)
        rows.push_back(const_cast<png_bytep>(
            reinterpret_cast<const png_byte*>(&pixels[static_cast<std::size_t>(y) * size])));
    volatile bool written = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return "cannot write " + path +
               (closed ? ": libpng failed" : ": " + std::string(std::strerror(errno)));
    return "";
}

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The icon X11 windows get from Allegro: an XPM picture of 48 x 48 pixels, two characters a pixel,
// every colour of an opaque pixel (alpha at least one half) its own, the rest transparent. Those
// pixels hold far fewer colours than the 64 x 64 codes.
constexpr int xpm_icon_size = 48;
// The sizes of the full-colour icons of _NET_WM_ICON.
constexpr int net_icon_sizes[] = {16, 32, xpm_icon_size};

std::vector<std::string> xpm_lines(const std::vector<art::Rgba>& pixels) {
    static const char code[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";
    constexpr int codes = sizeof code - 1;
    std::vector<unsigned> colours;  // 0xRRGGBB, in order of first use; code 0 is transparent
    std::vector<std::string> rows;
    for (int y = 0; y < xpm_icon_size; ++y) {
        std::string row;
        for (int x = 0; x < xpm_icon_size; ++x) {
            const art::Rgba& p = pixels[std::size_t(y) * xpm_icon_size + x];
            std::size_t index = 0;
            if (p.a >= 128) {
                const unsigned rgb = unsigned(p.r) << 16 | unsigned(p.g) << 8 | p.b;
                std::size_t i = 0;
                while (i < colours.size() && colours[i] != rgb)
                    ++i;
                if (i == colours.size())
                    colours.push_back(rgb);
                index = i + 1;
            }
            row += code[index / codes];
            row += code[index % codes];
        }
        rows.push_back(row);
    }
    std::vector<std::string> lines;
    lines.push_back(std::to_string(xpm_icon_size) + " " + std::to_string(xpm_icon_size) + " " +
                    std::to_string(colours.size() + 1) + " 2");
    lines.push_back("aa c None");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%c%c c #%06X", code[(i + 1) / codes],
                      code[(i + 1) % codes], colours[i]);
        lines.push_back(line);
    }
    lines.insert(lines.end(), rows.begin(), rows.end());
    return lines;
}

// The header: window_icon_xpm, the XPM lines, and window_icon_argb, the _NET_WM_ICON property:
// for each size its width, height and ARGB pixels, one long each, as Xlib takes 32-bit
// properties.
std::string window_icon_header() {
    std::string text =
        "// Made by chromafall_icon --window from the game's icon; not to be edited.\n"
        "#pragma once\n\n"
        "static const char* const window_icon_xpm[] = {\n";
    for (const std::string& line : xpm_lines(art::draw_icon(xpm_icon_size)))
        text += "    \"" + line + "\",\n";
    text += "};\n\nstatic const unsigned long window_icon_argb[] = {\n";
    for (int size : net_icon_sizes) {
        text += "    " + std::to_string(size) + ", " + std::to_string(size) + ",";
        int column = 0;
        for (const art::Rgba& p : art::draw_icon(size)) {
            char value[16];
            std::snprintf(value, sizeof value, "0x%08lx,",
                          static_cast<unsigned long>(p.a) << 24 |
                              static_cast<unsigned long>(p.r) << 16 |
                              static_cast<unsigned long>(p.g) << 8 | p.b);
            text += column++ % 8 == 0 ? "\n    " : " ";
            text += value;
        }
        text += "\n";
    }
    return text + "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0) {
        if (!write_text(argv[2], window_icon_header())) {
            std::fprintf(stderr, "chromafall_icon: cannot write %s: %s\n", argv[2],
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <name> <size>...\n       %s --window <header>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string folder = argv[1] + std::string("/hicolor/"), name = argv[2];
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < art::icon_min_size ||
            size > art::icon_max_size) {
            std::fprintf(stderr, "chromafall_icon: size '%s' is not a whole number from %d to %d\n",
                         argv[i], art::icon_min_size, art::icon_max_size);
            return 2;
        }
        const int n = static_cast<int>(size);
        const std::string dir = folder + std::to_string(n) + "x" + std::to_string(n) + "/apps";
        std::string problem = make_folder(dir);
        if (problem.empty())
            problem = write_png(dir + "/" + name + ".png", n, art::draw_icon(n));
        if (!problem.empty()) {
            std::fprintf(stderr, "chromafall_icon: %s\n", problem.c_str());
            return 1;
        }
    }
    const std::string dir = folder + "scalable/apps", path = dir + "/" + name + ".svg";
    std::string problem = make_folder(dir);
    if (problem.empty() && !write_text(path, art::icon_svg(scalable_layout)))
        problem = "cannot write " + path + ": " + std::strerror(errno);
    if (!problem.empty()) {
        std::fprintf(stderr, "chromafall_icon: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

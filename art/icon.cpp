// The icon tool. With --svg it writes the icon as an SVG document laid out for one size: the
// scalable desktop icon, and the source of each PNG size, which rsvg-convert renders. With
// --window it reads those PNGs back and writes the window's icons as a C++ header the program
// includes, so that the window shows the desktop icons' very pixels.
//
// Usage: chromafall_icon --svg <size> <file>
//        chromafall_icon --window <header> <png>...

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "icon_svg.h"

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// A square picture read from a PNG file.
struct Picture {
    int size = 0;
    std::vector<Rgba> pixels;  // row by row
};

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Empty when read, else what went wrong.
std::string read_png(const char* path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return std::string("cannot read ") + path + ": " + image.message;
    if (image.width != image.height || image.width < art::icon_min_size ||
        image.width > art::icon_max_size) {
        png_image_free(&image);
        return std::string(path) + " is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + " pixels, not a square icon";
    }
    image.format = PNG_FORMAT_RGBA;
    picture.size = static_cast<int>(image.width);
    picture.pixels.resize(static_cast<std::size_t>(picture.size) * picture.size);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
        return std::string("cannot read ") + path + ": " + image.message;
    return "";
}

// The icon X11 windows get from Allegro: an XPM picture of 48 x 48 pixels, two characters a pixel,
// every colour of an opaque pixel (alpha at least one half) its own, the rest transparent. Those
// pixels hold far fewer colours than the 64 x 64 codes.
constexpr int xpm_icon_size = 48;

std::vector<std::string> xpm_lines(const std::vector<Rgba>& pixels) {
    static const char code[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";
    constexpr int codes = sizeof code - 1;
    std::vector<unsigned> colours;  // 0xRRGGBB, in order of first use; code 0 is transparent
    std::vector<std::string> rows;
    for (int y = 0; y < xpm_icon_size; ++y) {
        std::string row;
        for (int x = 0; x < xpm_icon_size; ++x) {
            const Rgba& p = pixels[std::size_t(y) * xpm_icon_size + x];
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

// The header: window_icon_xpm, the XPM lines of the 48 px picture, and window_icon_argb, the
// _NET_WM_ICON property: for each picture in turn its width, height and ARGB pixels, one long
// each, as Xlib takes 32-bit properties.
std::string window_icon_header(const std::vector<Picture>& pictures) {
    std::string text =
        "// Made by chromafall_icon --window from the desktop icons; not to be edited.\n"
        "#pragma once\n\n"
        "static const char* const window_icon_xpm[] = {\n";
    for (const Picture& picture : pictures)
        if (picture.size == xpm_icon_size)
            for (const std::string& line : xpm_lines(picture.pixels))
                text += "    \"" + line + "\",\n";
    text += "};\n\nstatic const unsigned long window_icon_argb[] = {\n";
    for (const Picture& picture : pictures) {
        text += "    " + std::to_string(picture.size) + ", " + std::to_string(picture.size) + ",";
        int column = 0;
        for (const Rgba& p : picture.pixels) {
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

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --svg <size> <file>\n"
                 "       %s --window <header> <png>...\n",
                 program, program);
    return 2;
}

int write_svg(const char* size_text, const char* path) {
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(size_text, &end, 10);
    if (end == size_text || *end != '\0' || errno != 0 || size < art::icon_min_size ||
        size > art::icon_max_size) {
        std::fprintf(stderr, "chromafall_icon: size '%s' is not a whole number from %d to %d\n",
                     size_text, art::icon_min_size, art::icon_max_size);
        return 2;
    }
    if (!write_text(path, art::icon_svg(static_cast<int>(size)))) {
        std::fprintf(stderr, "chromafall_icon: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}

int write_window_icons(const char* header, char** pngs, int count) {
    std::vector<Picture> pictures(count);
    bool has_xpm_size = false;
    for (int i = 0; i < count; ++i) {
        const std::string problem = read_png(pngs[i], pictures[i]);
        if (!problem.empty()) {
            std::fprintf(stderr, "chromafall_icon: %s\n", problem.c_str());
            return 1;
        }
        has_xpm_size = has_xpm_size || pictures[i].size == xpm_icon_size;
    }
    if (!has_xpm_size) {
        std::fprintf(stderr, "chromafall_icon: no %d px icon among the pictures\n", xpm_icon_size);
        return 2;
    }
    if (!write_text(header, window_icon_header(pictures))) {
        std::fprintf(stderr, "chromafall_icon: cannot write %s: %s\n", header,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--svg") == 0)
        return write_svg(argv[2], argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "--window") == 0)
        return write_window_icons(argv[2], argv + 3, argc - 3);
    return usage(argv[0]);
}

// Writes the desktop icon at each size asked for, into
// <folder>/hicolor/<size>x<size>/apps/<name>.png, and the scalable one into
// <folder>/hicolor/scalable/apps/<name>.svg.
//
// Usage: chromafall_icon <folder> <name> <size>...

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <name> <size>...\n", argv[0]);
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

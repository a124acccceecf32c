// A small PNG writer for the generated pictures that need an alpha channel (the desktop icons):
// 8-bit RGBA, no filtering, the image data in stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pixel: red, green, blue and opacity, 0 to 255 each.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// Writes the image to `path`. Returns false, with errno telling why, when the file cannot be
// written in full.
bool write_png(const std::string& path, int width, int height, const std::vector<Rgba>& pixels);

// The desktop icons as installed: PNG files that libpng reads back to exactly the pixels the icon
// drawing makes, at every size, and compressed.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "icon_art.h"

namespace {

const int icon_sizes[] = {CHROMAFALL_ICON_SIZES};

std::string icon_path(int size) {
    const std::string side = std::to_string(size);
    return std::string(CHROMAFALL_ICON_DIR) + "/" + side + "x" + side + "/apps/" +
           CHROMAFALL_APP_ID + ".png";
}

TEST(DesktopIcons, DecodeToThePixelsTheIconDrawingMakes) {
    for (int size : icon_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, icon_path(size).c_str()))
            << image.message;
        EXPECT_EQ(image.width, png_uint_32(size));
        EXPECT_EQ(image.height, png_uint_32(size));
        image.format = PNG_FORMAT_RGBA;
        std::vector<art::Rgba> read(PNG_IMAGE_SIZE(image) / sizeof(art::Rgba));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr))
            << image.message;
        const std::vector<art::Rgba> drawn = art::draw_icon(size);
        ASSERT_EQ(read.size(), drawn.size());
        int differ = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            differ += read[i].r != drawn[i].r || read[i].g != drawn[i].g ||
                      read[i].b != drawn[i].b || read[i].a != drawn[i].a;
        EXPECT_EQ(differ, 0) << "pixels that differ from the drawing";
    }
}

// Stored without compression, the icons took a little more than their raw pixels.
TEST(DesktopIcons, TakeAtMostATenthOfTheirRawPixels) {
    std::uintmax_t bytes = 0, raw = 0;
    for (int size : icon_sizes) {
        bytes += std::filesystem::file_size(icon_path(size));
        raw += std::uintmax_t(size) * size * 4;
    }
    EXPECT_LE(bytes * 10, raw) << bytes << " bytes for " << raw << " bytes of pixels";
}

}  // namespace

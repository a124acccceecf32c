// The desktop icons as installed, the PNG files rsvg-convert renders at every size: four gems in
// the game's colours, each with its dark rim, its table in the gem's own colour and its facets lit
// from the top left; the shadow and the sparkle only where they are big enough to read; and
// compressed.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "icon_shapes.h"

namespace {

using namespace art::icon_shapes;

const int icon_sizes[] = {CHROMAFALL_ICON_SIZES};

std::string icon_path(int size) {
    const std::string side = std::to_string(size);
    return std::string(CHROMAFALL_ICON_DIR) + "/" + side + "x" + side + "/apps/" +
           CHROMAFALL_APP_ID + ".png";
}

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct Icon {
    int size = 0;
    std::vector<Rgba> pixels;
    const Rgba& at(double x, double y) const {
        return pixels[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)];
    }
};

Icon read_icon(int size) {
    Icon icon;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, icon_path(size).c_str())) {
        ADD_FAILURE() << icon_path(size) << ": " << image.message;
        return icon;
    }
    EXPECT_EQ(image.width, png_uint_32(size));
    EXPECT_EQ(image.height, png_uint_32(size));
    image.format = PNG_FORMAT_RGBA;
    icon.pixels.resize(PNG_IMAGE_SIZE(image) / sizeof(Rgba));
    if (!png_image_finish_read(&image, nullptr, icon.pixels.data(), 0, nullptr))
        ADD_FAILURE() << icon_path(size) << ": " << image.message;
    else if (image.width == png_uint_32(size) && image.height == png_uint_32(size))
        icon.size = size;
    return icon;
}

int light(const Rgba& p) {
    return 299 * p.r + 587 * p.g + 114 * p.b;
}

TEST(DesktopIcons, ShowFourCutGemsInTheGameColours) {
    for (int size : icon_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Icon icon = read_icon(size);
        ASSERT_EQ(icon.size, size);
        // Clear corners, but where the shadow falls.
        EXPECT_EQ(icon.at(0, 0).a, 0);
        EXPECT_EQ(icon.at(size - 1, 0).a, 0);
        EXPECT_EQ(icon.at(0, size - 1).a, 0);
        const std::vector<Cell> cells = layout(size);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("gem " + std::to_string(i));
            const Cell& cell = cells[i];
            const double mid_x = cell.x + cell.side / 2, mid_y = cell.y + cell.side / 2;
            const Rgba centre = icon.at(mid_x, mid_y);
            const Colour body = gem_colours[i];
            EXPECT_EQ(centre.a, 255);
            EXPECT_NEAR(centre.r, body.r, 16);
            EXPECT_NEAR(centre.g, body.g, 16);
            EXPECT_NEAR(centre.b, body.b, 16);
            EXPECT_LT(light(icon.at(mid_x, cell.y + rim_of(cell) / 2)), light(centre)) << "rim";
            if (size < 24)
                continue;  // the facets are narrower than a pixel
            // Halfway between the rim and the table, in the middle of each side.
            const double in = (rim_of(cell) + cell.side * inset) / 2;
            const Rgba top = icon.at(mid_x, cell.y + in), left = icon.at(cell.x + in, mid_y);
            const Rgba right = icon.at(cell.x + cell.side - in, mid_y);
            const Rgba bottom = icon.at(mid_x, cell.y + cell.side - in);
            EXPECT_GT(light(top), light(left));
            EXPECT_GT(light(left), light(centre));
            EXPECT_GT(light(centre), light(right));
            EXPECT_GT(light(right), light(bottom));
        }
    }
}

// The shadow, down and to the right, and the sparkle on the aqua gem are left out of the sizes
// where they would only smudge the gems.
TEST(DesktopIcons, ShadowAndSparkleOnlyWhereTheyCanBeSeen) {
    for (int size : icon_sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const Icon icon = read_icon(size);
        ASSERT_EQ(icon.size, size);
        const Cell aqua = layout(size)[3];
        const Rgba beside = icon.at(aqua.x + aqua.side, aqua.y + aqua.side / 2);
        if (size >= shadow_from) {
            EXPECT_GT(beside.a, 0) << "no shadow right of the gem";
            EXPECT_LT(beside.a, 255);
            EXPECT_LT(light(beside), 60 * 1000);
        } else {
            EXPECT_EQ(beside.a, 0) << "a shadow at a size too small for one";
        }
        const Rgba star = icon.at(aqua.x + aqua.side * sparkle_x, aqua.y + aqua.side * sparkle_y);
        const bool white = star.r > 240 && star.g > 240 && star.b > 240;
        EXPECT_EQ(white, size >= sparkle_from)
            << int(star.r) << " " << int(star.g) << " " << int(star.b);
    }
}

// Stored without compression, the icons would take a little more than their raw pixels.
TEST(DesktopIcons, TakeAtMostATenthOfTheirRawPixels) {
    std::uintmax_t bytes = 0, raw = 0;
    for (int size : icon_sizes) {
        bytes += std::filesystem::file_size(icon_path(size));
        raw += std::uintmax_t(size) * size * 4;
    }
    EXPECT_LE(bytes * 10, raw) << bytes << " bytes for " << raw << " bytes of pixels";
}

}  // namespace

// Draws every picture of "ku32.dat" into 24-bit image files, magenta where transparent, and
// writes manifest.txt: one line "<index> <RLE|BMP> <file>" per object, 0 to 97, which the build
// hands to Allegro's dat tool in that order.
//
// Usage: chromafall_art <output folder>

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gems.h"
#include "paint.h"
#include "pictures.h"
#include "playfield.h"

namespace {

using namespace art;

constexpr int object_count = 98;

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
            return frame_corner(1, -1);  // bottom-left: the inside lies up and right
        case 31:
            return frame_corner(1, 1);  // top-left: down and right
        case 37:
            return frame_corner(-1, 1);  // top-right: down and left
        case 43:
            return frame_corner(-1, -1);  // bottom-right: up and left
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

// Draws every picture of "ku32.dat" into 24-bit image files, magenta where transparent, and
// writes manifest.txt: one line "<index> <RLE|BMP> <file>" per object, 0 to 97, which the build
// hands to Allegro's dat tool in that order. With --header it writes instead the numbers of the
// objects the game draws, as the header data/objects.h that the game and its tests include.
//
// Usage: chromafall_art <output folder>
//        chromafall_art --header <path of objects.h>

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

// The game finds each object by a fixed number, never by a name, and the numbers are spread out
// (the highest, 97, is the clock's end): the file holds 98 objects so that each of the 21 the game
// draws stands at its number, and every number between holds a 1x1 filler that nothing reads.
constexpr int object_count = 98;

// The block image of a colour is object block_base + the colour's sprite number.
constexpr int block_base = 54;

// The objects the game draws; every other number holds a filler.
struct Object {
    int number;
    const char* name;  // objects.h calls it obj_<name>; null for one that goes unnamed
    bool rle;          // an RLE sprite, else a bitmap
    BITMAP* (*draw)();
    const char* note;  // its comment in objects.h
};

const Object objects[] = {
    {0, "board_well", true, board_well, "drawn over the whole window after the tiles"},
    {13, "edge_across", true, [] { return frame_edge(true); }, "top and bottom edge of a frame"},
    {19, "edge_down", true, [] { return frame_edge(false); }, "left and right edge of a frame"},
    // Each corner's panel inside lies towards (dx, dy).
    {25, "corner_bottom_left", true, [] { return frame_corner(1, -1); }, nullptr},
    {31, "corner_top_left", true, [] { return frame_corner(1, 1); }, nullptr},
    {37, "corner_top_right", true, [] { return frame_corner(-1, 1); }, nullptr},
    {43, "corner_bottom_right", true, [] { return frame_corner(-1, -1); }, nullptr},
    {52, "background_tile", false, background_tile, "tiled over the window"},
    {block_base + 13, "block_1", true, [] { return block_image(1); },
     "block images of colours 1..4"},
    {69, "title_picture", true, title_picture, "drawn as the title opens"},
    {block_base + 24, "block_2", true, [] { return block_image(2); }, nullptr},
    {block_base + 27, "block_3", true, [] { return block_image(3); }, nullptr},
    {block_base + 32, "block_4", true, [] { return block_image(4); }, nullptr},
    {90, "clock_start", false, [] { return clock_picture(0); },
     "the clock's start picture; its stages follow"},
    {91, nullptr, false, [] { return clock_picture(1); }, nullptr},
    {92, nullptr, false, [] { return clock_picture(2); }, nullptr},
    {93, nullptr, false, [] { return clock_picture(3); }, nullptr},
    {94, nullptr, false, [] { return clock_picture(4); }, nullptr},
    {95, nullptr, false, [] { return clock_picture(5); }, nullptr},
    {96, nullptr, false, [] { return clock_picture(6); }, nullptr},
    {97, "clock_end", false, [] { return clock_picture(7); }, "its end picture"},
};

const Object* object_at(int n) {
    for (const Object& object : objects)
        if (object.number == n)
            return &object;
    return nullptr;
}

BITMAP* filler() {
    BITMAP* bmp = canvas(1, 1);
    putpixel(bmp, 0, 0, makecol24(0, 0, 0));
    return bmp;
}

int write_header(const char* path) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    std::fprintf(out,
                 "// The numbers of the objects of ku32.dat that the game draws. Written by the "
                 "art tool\n// (art/generate.cpp) as it draws them: change them there.\n"
                 "#pragma once\n\n"
                 "constexpr int obj_count = %d;  // objects 0 to %d; those not named are "
                 "fillers\n"
                 "constexpr int obj_block_base = %d;  // a block image is this + its colour's "
                 "sprite number\n",
                 object_count, object_count - 1, block_base);
    for (const Object& object : objects) {
        if (!object.name)
            continue;
        std::fprintf(out, "constexpr int obj_%s = %d;", object.name, object.number);
        if (object.note)
            std::fprintf(out, "  // %s", object.note);
        std::fprintf(out, "\n");
    }
    if (std::fclose(out) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--header")
        return write_header(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder> | --header <path>\n", argv[0]);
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
        const Object* object = object_at(n);
        BITMAP* bmp = object ? object->draw() : filler();
        const std::string path = folder + "/" + name;
        if (save_bitmap(path.c_str(), bmp, nullptr) != 0) {
            std::fprintf(stderr, "chromafall_art: cannot write %s\n", path.c_str());
            return 1;
        }
        destroy_bitmap(bmp);
        std::fprintf(manifest, "%d %s %s\n", n, object && object->rle ? "RLE" : "BMP", name);
    }
    if (std::fclose(manifest) != 0) {
        std::perror(manifest_path.c_str());
        return 1;
    }
    return 0;
}
END_OF_MAIN()

// The datafile: the one the build packs, and damaged ones that must be turned away with one clear
// line instead of crashing Allegro's loader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/datafile_check.h"
#include "data/game_data.h"
#include "support/datafile_fixture.h"
#include "support/harness.h"
#include "sys/os.h"

namespace fs = std::filesystem;

namespace {

using namespace datafile_test;

// The first problem with a datafile: its structure, then the objects that Allegro loaded from it.
std::string problem_with(const std::string& path) {
    // The structure check reads the file before the loader does, so a file it refuses is not given
    // to Allegro. An empty string means no fault was found at either stage.
    std::string problem = check_datafile_file(path.c_str());
    if (!problem.empty())
        return problem;
    DATAFILE* data = load_datafile(path.c_str());
    if (!data)
        return "(Allegro could not load it)";
    // The answer is held in a string of its own, so it outlives the datafile unloaded on the next
    // line.
    problem = check_game_objects(data);
    unload_datafile(data);
    return problem;
}

// An RLE sprite cannot be read with getpixel, so it is drawn on a scratch bitmap and its middle
// pixel is read there. The index must be that of an RLE sprite, since the data is cast without a
// look at its type.
int centre_colour(DATAFILE* data, int n, int* out_w = nullptr) {
    const auto* sprite = static_cast<RLE_SPRITE*>(data[n].dat);
    BITMAP* canvas = create_bitmap(sprite->w, sprite->h);
    // A new bitmap holds leftover memory. Filling it with the mask colour makes a transparent
    // centre come back as that colour instead of as noise.
    clear_to_color(canvas, bitmap_mask_color(canvas));
    draw_rle_sprite(canvas, sprite, 0, 0);
    const int c = getpixel(canvas, sprite->w / 2, sprite->h / 2);
    if (out_w)
        *out_w = sprite->w;
    destroy_bitmap(canvas);
    return c;
}

// "object n", as the checks name an object.
std::string object_text(int n) {
    // The expected messages are built from the object constants through this, so most of them
    // follow when an object moves to another index.
    return "object " + std::to_string(n);
}

// Sums the differences of the three channels, so 0 means equal colours. For example (200, 40, 40)
// and (40, 40, 200) are 160 + 0 + 160 = 320 apart.
int distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
// A weighted mean in whole numbers: red counts 3, green 6 and blue 1, out of 10. A grey keeps its
// own value, as (100, 100, 100) gives 1000 / 10 = 100, while pure blue at 255 gives only 25.
int brightness(Rgb c) {
    return (c.r * 3 + c.g * 6 + c.b) / 10;
}

}  // namespace

// The file on disk and the copy already loaded as game_data are judged separately. If this fails,
// the damage cases below start from a bad original and their results mean little.
TEST_F(GameDataFiles, BuiltFilePassesBothChecks) {
    EXPECT_EQ(check_datafile_file(built_datafile()), "");
    EXPECT_EQ(check_game_objects(game_data), "");
}

TEST_F(GameDataFiles, BuiltFileHoldsWhatTheGameDraws) {
    struct Expect {
        int object, type, w, h;  // w, h 0: any size
    };
    // Only objects that are drawn have a row here; the fillers between them are covered by the
    // count alone. A change to the size of a picture has to be made here too.
    const Expect expects[] = {
        {obj_board_well, DAT_RLE_SPRITE, 0, 0},
        {obj_edge_across, DAT_RLE_SPRITE, 32, 16},
        {obj_edge_down, DAT_RLE_SPRITE, 16, 32},
        {obj_corner_bottom_left, DAT_RLE_SPRITE, 16, 16},
        {obj_corner_top_left, DAT_RLE_SPRITE, 16, 16},
        {obj_corner_top_right, DAT_RLE_SPRITE, 16, 16},
        {obj_corner_bottom_right, DAT_RLE_SPRITE, 16, 16},
        {obj_background_tile, DAT_BITMAP, 0, 0},
        {obj_block_1, DAT_RLE_SPRITE, 32, 32},
        {obj_title_picture, DAT_RLE_SPRITE, 0, 0},
        {obj_block_2, DAT_RLE_SPRITE, 32, 32},
        {obj_block_3, DAT_RLE_SPRITE, 32, 32},
        {obj_block_4, DAT_RLE_SPRITE, 32, 32},
        {obj_clock_start, DAT_BITMAP, 96, 32},
        {obj_clock_end, DAT_BITMAP, 96, 32},
    };
    // A loaded datafile is an array closed by an entry of type DAT_END, so its length is found by
    // walking to that entry. A missing or an extra object shows up as a wrong count.
    int count = 0;
    while (game_data[count].type != DAT_END)
        count += 1;
    EXPECT_EQ(count, obj_count);
    for (const Expect& e : expects) {
        SCOPED_TRACE(object_text(e.object));
        // This has to stop the test on a mismatch, because the branches below read the data as the
        // type named in the table.
        ASSERT_EQ(game_data[e.object].type, e.type);
        int w, h, depth;
        if (e.type == DAT_RLE_SPRITE) {
            const RLE_SPRITE* s = data_rle(e.object);
            w = s->w, h = s->h, depth = s->color_depth;
        } else {
            BITMAP* b = data_bitmap(e.object);
            w = b->w, h = b->h, depth = bitmap_color_depth(b);
        }
        EXPECT_EQ(depth, 16);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        // Zero turns off only the exact comparison. The size must still be positive by the two
        // checks above.
        if (e.w) {
            EXPECT_EQ(w, e.w);
        }
        if (e.h) {
            EXPECT_EQ(h, e.h);
        }
    }
    // The title picture fits the window from (5, 5).
    EXPECT_LE(data_rle(obj_title_picture)->w, 635);
    // The limits are what remains of a 640x480 window after the 5 pixel offset: 5 + 635 = 640 and
    // 5 + 475 = 480.
    EXPECT_LE(data_rle(obj_title_picture)->h, 475);
}

// What keeps the playfield legible: distinct block colours, a mid-tone board under the
// near-black counter lines and the white popups, and clock stages that differ.
TEST_F(GameDataFiles, ArtworkStaysLegible) {
    const int blocks[] = {obj_block_1, obj_block_2, obj_block_3, obj_block_4};
    // Starting j after i compares each pair once, six pairs for four blocks, and leaves out a
    // block against itself, whose distance would be 0.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GT(distance(colour_rgb(centre_colour(game_data, blocks[i])),
                               colour_rgb(centre_colour(game_data, blocks[j]))),
                      120)
                << "objects " << blocks[i] << " and " << blocks[j];

    // The board well, composed over the background as the game does, under the counter lines
    // (x 1..200, y 12..40) and across the board.
    BITMAP* field = create_bitmap(640, 480);
    // Gives every pixel a known value before anything is drawn, as a new bitmap is not cleared.
    clear_to_color(field, makecol(100, 100, 100));
    BITMAP* tile = data_bitmap(obj_background_tile);
    // The tile is repeated from the top left corner and clipped at the right and bottom edges. It
    // must measure at least one pixel each way, or these loops would not advance.
    for (int x = 0; x < 640; x += tile->w)
        for (int y = 0; y < 480; y += tile->h)
            draw_sprite(field, tile, x, y);
    // The well goes on after the tiles, so that the background shows only through its transparent
    // pixels.
    draw_rle_sprite(field, data_rle(obj_board_well), 0, 0);
    // Every seventh pixel each way is enough to find a patch that is too dark or too light: y runs
    // from 0 to 441 and x from 1 to 442, which makes 64 x 64 samples.
    for (int y = 0; y < 448; y += 7)
        for (int x = 1; x < 448; x += 7) {
            const int b = brightness(pixel_rgb(field, x, y));
            ASSERT_GE(b, 60) << "too dark for the counter lines at " << x << "," << y;
            ASSERT_LE(b, 190) << "too light for white popups at " << x << "," << y;
        }
    destroy_bitmap(field);

    // Each clock picture is compared with the next, so the loop stops one short of the last. More
    // than 96 * 32 / 8 = 384 of the 3072 pixels must differ, over an eighth of the picture.
    for (int n = obj_clock_start; n < obj_clock_end; ++n)
        EXPECT_GT(differing_pixels(data_bitmap(n), data_bitmap(n + 1)), 96 * 32 / 8)
            << "clock pictures " << n << " and " << n + 1;
}

// Every way a file can be damaged, each with the line that names the fault.
TEST_F(GameDataFiles, DamagedFilesAreRejectedWithTheirFault) {
    // The offsets describe the undamaged file, so a patch must use them on a fresh copy before it
    // changes any length.
    const Layout& at = layout();
    const Bytes& good = built();
    struct Case {
        const char* what;
        // The bytes are built only when the case runs. The expected text is compared whole, and an
        // empty one means that the file must be accepted.
        std::function<Bytes()> make;
        std::string expected;
    };
    // Turns a patch into a maker of damaged files. The copy is taken inside the maker, so each
    // case starts from the good file and carries exactly one kind of damage. The patch itself is
    // captured by value because the maker outlives this call.
    auto patched = [&](std::function<void(Bytes&)> patch) {
        return [patch, &good] {
            Bytes b = good;
            patch(b);
            return b;
        };
    };
    // Keeps the first `size` bytes. The size must not exceed that of the good file, or the range
    // would run past its end.
    auto cut = [&](std::size_t size) {
        return [size, &good] { return Bytes(good.begin(), good.begin() + long(size)); };
    };
    // A frame edge, 32x16: depth, w, h, size, then the rows.
    const int edge = obj_edge_across;
    // Within the data the depth stands at offset 0, the width at 2, the height at 4, the four-byte
    // size at 6 and the first row at 10. The patches below count from here.
    const std::size_t rle = at.data(edge);
    const int last = obj_count - 1;
    // The first row of the edge, a run of 32 pixels then the end of the row, made a run of 31
    // and a skip of `skip` pixels in the same bytes: the row ends one pixel past the run.
    auto row_ends_after_skip = [&](int skip) {
        // `skip` is captured by value because the patch runs long after this helper has returned.
        // The other names belong to the test body and are still alive then.
        return patched([&, skip](Bytes& b) {
            // The row is a two-byte run count, 32 pixels of two bytes and a two-byte end marker,
            // so the marker stands at row + 66.
            const std::size_t row = rle + 10, end = row + 2 + 32 * 2;
            if (b[row] != 32 || b[row + 1] != 0 || b[end] != (MASK_COLOR_16 & 0xff) ||
                b[end + 1] != (MASK_COLOR_16 >> 8))
                ADD_FAILURE() << "the edge's first row is no longer one run of 32 pixels";
            // With 31 pixels the run ends at row + 63. The two bytes of the former last pixel, at
            // end - 2, are then read as the next command of the row, and the marker stays where it
            // was.
            b[row] = 31;
            // A skip is stored as a negative 16-bit number, low byte first: 1 becomes 0xffff and 2
            // becomes 0xfffe. After the run of 31, a skip of 1 ends the row at 32, which fits, and
            // a skip of 2 ends it at 33, one too wide.
            const unsigned skipped = 0x10000u - unsigned(skip);
            b[end - 2] = static_cast<unsigned char>(skipped & 0xff);
            b[end - 1] = static_cast<unsigned char>(skipped >> 8);
        });
    };
    // The structure's faults are planted in fillers (3, 5, 7, 34), records the game never draws.
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, "is empty"},
        {"three bytes", cut(3), "truncated in the header"},
        {"no object count", cut(10), "truncated in the header"},
        {"bad packfile magic", patched([](Bytes& b) { b[0] = 'X'; }), "is not an Allegro datafile"},
        {"bad datafile magic", patched([](Bytes& b) { put_id(b, 4, "ALX."); }),
         "is not an Allegro datafile"},
        {"a compressed file", patched([](Bytes& b) { put_u32(b, 0, F_PACK_MAGIC); }),
         "is compressed; the game reads only uncompressed datafiles (dat -c0)"},
        {"cut before an object", cut(at.start[34]), "truncated in object 34"},
        {"cut in a property", cut(at.start[34] + 6), "truncated in object 34"},
        {"cut in a header", cut(at.header(34) + 6), "truncated in object 34"},
        {"cut in a bitmap's data", cut(at.start[35] - 1), "truncated in object 34"},
        {"cut in a sprite's rows", cut(at.data(obj_board_well) + 5000),
         "truncated in " + object_text(obj_board_well)},
        {"cut before the last object", cut(at.start[last]), "truncated in " + object_text(last)},
        {"more objects counted than held", patched([](Bytes& b) { put_u32(b, 8, obj_count + 1); }),
         "truncated in " + object_text(obj_count)},
        {"negative object count", patched([](Bytes& b) { put_u32(b, 8, 0x80000000u); }),
         "claims a negative number of objects"},
        {"stray bytes at the end", patched([](Bytes& b) { b.insert(b.end(), 5, 0); }),
         "holds 5 stray bytes after its " + std::to_string(obj_count) + " objects"},
        {"a property larger than the file",
         patched([&](Bytes& b) { put_u32(b, at.start[3] + 8, 0x7fffffff); }),
         "truncated in object 3"},
        {"an object larger than the file", patched([&](Bytes& b) {
             // The stored size and the data size get the same value, so that the fault is a record
             // reaching past the end of the file and not a disagreement between the two sizes.
             put_u32(b, at.header(3) + 4, 0x10000000);
             put_u32(b, at.header(3) + 8, 0x10000000);
         }),
         "truncated in object 3"},
        {"stored and data sizes disagree",
         patched([&](Bytes& b) { put_u32(b, at.header(5) + 4, 100); }),
         "object 5 claims 100 bytes stored for 8 bytes of data"},
        {"a compressed object",
         patched([&](Bytes& b) { put_u32(b, at.header(5) + 8, std::uint32_t(-8)); }),
         "object 5 is compressed; the game reads only uncompressed datafiles (dat -c0)"},
        {"a font", patched([&](Bytes& b) { put_id(b, at.header(5), "FONT"); }),
         "object 5 is a font, which the game's datafile never holds"},
        {"a nested datafile", patched([&](Bytes& b) { put_id(b, at.header(5), "FILE"); }),
         "object 5 is a nested datafile, which the game's datafile never holds"},
        {"a compiled sprite",
         patched([&](Bytes& b) { put_id(b, at.header(obj_clock_start), "CMP "); }),
         object_text(obj_clock_start) + " is a compiled sprite, which the game's datafile never "
                                        "holds"},
        {"the end marker as a type",
         patched([&](Bytes& b) { put_u32(b, at.header(5), std::uint32_t(DAT_END)); }),
         "object 5 has the end marker for its type"},
        {"the end marker as a property's type",
         patched([&](Bytes& b) { put_u32(b, at.start[7] + 4, std::uint32_t(DAT_END)); }),
         "object 7 has a property whose type is the end marker"},
        {"the older datafile format", patched([&](Bytes& b) { put_id(b, 4, "all."); }),
         "is not an Allegro datafile"},
        {"a bitmap of unknown depth",
         patched([&](Bytes& b) { put_u16(b, at.data(obj_clock_start), 7); }),
         object_text(obj_clock_start) + " is a bitmap of unknown colour depth 7"},
        {"a bitmap taller than its pixels",
         patched([&](Bytes& b) { put_u16(b, at.data(obj_clock_start) + 4, 33); }),
         object_text(obj_clock_start) + " is a 96x33 16-bit picture of 6144 bytes, expected 6336"},
        {"a 24-bit sprite", patched([&](Bytes& b) { put_u16(b, rle, 24); }),
         object_text(edge) + " is a 24-bit RLE sprite, expected 16-bit"},
        {"a sprite whose size disagrees",
         patched([&](Bytes& b) { put_u32(b, rle + 6, get_u32(b, rle + 6) + 2); }),
         object_text(edge) + " is a RLE sprite of 1090 bytes in a record of 1088"},
        {"a sprite row wider than the sprite",
         patched([&](Bytes& b) { b[rle + 10] = 33; }),  // first run: 33 pixels of 32
         object_text(edge) + " is a damaged RLE sprite (row 0 is too wide)"},
        {"a sprite row one pixel wider than the sprite, ending there", row_ends_after_skip(2),
         object_text(edge) + " is a damaged RLE sprite (row 0 is too wide)"},
        {"a sprite row that ends on the sprite's edge after a skip", row_ends_after_skip(1), ""},
        {"a sprite whose last row never ends", patched([&](Bytes& b) {
             // The sprite's last two bytes are its last end marker, just before the next record.
             // The rows count from 0, so the last of 16 is named row 15.
             b[at.start[edge + 1] - 2] = 0;  // the last end-of-line marker becomes an empty run
             b[at.start[edge + 1] - 1] = 0;
         }),
         object_text(edge) + " is a damaged RLE sprite (row 15 does not end)"},
        {"a sprite with fewer rows than its height",
         patched([&](Bytes& b) { put_u16(b, rle + 4, 17); }),
         object_text(edge) + " is a damaged RLE sprite (row 16 does not end)"},
        {"a sprite with more rows than its height",
         patched([&](Bytes& b) { put_u16(b, rle + 4, 15); }),
         object_text(edge) + " is a damaged RLE sprite (data after the last row)"},

        // Sound files whose objects are not what the game draws.
        {"fewer objects than the game draws",
         [] {
             // Rebuilding the file from whole records keeps its structure in order, so it passes
             // the first check and the refusal comes from the object check.
             std::vector<Bytes> records = built_records();
             records.pop_back();
             return datafile_of(records);
         },
         "holds only " + std::to_string(obj_count - 1) + " objects, expected " +
             std::to_string(obj_count) + " (objects 0 to " + std::to_string(obj_count - 1) + ")"},
        {"a sprite where a bitmap belongs",
         [] {
             std::vector<Bytes> r = built_records();
             // The whole record is copied, type, sizes and data together. Changing only the type
             // would leave data that does not fit it.
             r[obj_background_tile] = r[obj_edge_across];
             return datafile_of(r);
         },
         object_text(obj_background_tile) + " is a RLE sprite, expected a bitmap"},
        {"a bitmap where a sprite belongs",
         [] {
             std::vector<Bytes> r = built_records();
             r[obj_block_1] = r[obj_background_tile];
             return datafile_of(r);
         },
         object_text(obj_block_1) + " is a bitmap, expected a RLE sprite"},
        {"raw data where a bitmap belongs",
         patched([&](Bytes& b) { put_id(b, at.header(obj_background_tile), "DATA"); }),
         object_text(obj_background_tile) + " is an object of type 'DATA', expected a bitmap"},
        {"a frame edge of the wrong size",
         [] {
             std::vector<Bytes> r = built_records();
             r[obj_edge_across] = r[obj_block_1];
             return datafile_of(r);
         },
         object_text(obj_edge_across) + " is a 32x32 RLE sprite, expected 32x16"},
        {"a block image of the wrong size",
         [] {
             std::vector<Bytes> r = built_records();
             r[obj_block_3] = r[obj_corner_bottom_left];
             return datafile_of(r);
         },
         object_text(obj_block_3) + " is a 16x16 RLE sprite, expected 32x32"},
        {"a clock picture too small",
         [] {
             std::vector<Bytes> r = built_records();
             // The filler is a well-formed bitmap of one pixel, so only the minimum size can
             // refuse it.
             r[obj_clock_start + 3] = r[1];  // a filler
             return datafile_of(r);
         },
         object_text(obj_clock_start + 3) + " is a 1x1 bitmap, expected at least 96x32"},
        {"an empty background tile",
         [] {
             std::vector<Bytes> r = built_records();
             Bytes& tile = r[obj_background_tile];
             // The record opens with a property, 12 bytes of head and 9 of body, then comes the
             // 12-byte object header. The picture's data therefore begins at 33, with its two
             // sizes 8 and 4 bytes before it.
             const std::size_t data = 12 + 9 + 12;
             tile.resize(data + 6);  // depth, w, h and no pixels
             // Both sizes must become 6 along with the data. Otherwise the structure check would
             // refuse the record before its picture size is judged.
             put_u32(tile, data - 8, 6);
             put_u32(tile, data - 4, 6);
             // With no width and no height the picture needs 0 bytes of pixels, which agrees with
             // the 6 bytes left, so the structure is accepted and only the object check objects.
             put_u16(tile, data + 2, 0);
             put_u16(tile, data + 4, 0);
             return datafile_of(r);
         },
         object_text(obj_background_tile) + " is a 0x0 bitmap, expected at least 1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file. The loop goes on after a failed comparison, and the
        // trace names the case it belongs to.
        const std::string path = write("ku32.dat", c.make());
        EXPECT_EQ(problem_with(path), c.expected);
    }
}

// A sprite or bitmap of another colour depth would draw wrongly.
TEST_F(GameDataFiles, ObjectsOfAnotherColourDepthAreRejected) {
    // A 24-bit background tile, packed at test time; loaded without colour conversion it stays
    // 24-bit.
    const std::string art = fs::path(built_datafile()).parent_path() / "art";
    const std::string small = dir + "/tile.dat";
    char picture[16];
    // The index is padded to two digits, so object 7 would be obj07.bmp.
    std::snprintf(picture, sizeof picture, "obj%02d.bmp", obj_background_tile);
    // The tool runs inside the art folder so that the picture can be given by its bare name. It
    // must pack without compression (-c0), as the structure check refuses compressed files. Its
    // output is thrown away, so a failure prints the command instead.
    const std::string command = std::string("cd '") + art + "' && '" + CHROMAFALL_DAT_TOOL +
                                "' -a -n0 -s1 -c0 -bpp 24 -t BMP '" + small + "' " + picture +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes tile_file = read_bytes(small);
    ASSERT_GT(tile_file.size(), 12u);
    std::vector<Bytes> r = built_records();
    // The first 12 bytes are the file's own header: two magic words and the object count. This
    // file holds a single object, so everything after them is one record that can stand in for the
    // built one.
    r[obj_background_tile] = Bytes(tile_file.begin() + 12, tile_file.end());
    const std::string path = write("ku32.dat", datafile_of(r));
    // A 24-bit picture is sound in structure. This pins the refusal below on the object check, and
    // it must hold before the file is given to the loader.
    ASSERT_EQ(check_datafile_file(path.c_str()), "");

    // The conversion is a global setting of Allegro. It is put back straight after the load,
    // before any assertion can leave the test, so that later tests load as usual.
    const int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    DATAFILE* data = load_datafile(path.c_str());
    set_color_conversion(conversion);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(check_game_objects(data),
              object_text(obj_background_tile) + " is a 24-bit bitmap, expected 16-bit");
    unload_datafile(data);

    // With the usual conversion Allegro brings it to the screen's depth, and the game takes it.
    EXPECT_EQ(problem_with(path), "");
}

// Allegro's own loader crashes on most of these; the check must turn away every one.
TEST_F(GameDataFiles, EveryTruncationIsRejected) {
    const Bytes& good = built();
    std::vector<std::size_t> sizes;
    // The sizes tried are every one below 4096, those within 47 bytes of a record's start on
    // either side, and every 241st beyond. That covers the places where a header or a property is
    // cut without trying every length.
    for (std::size_t n = 0; n < 4096; ++n)
        sizes.push_back(n);
    for (std::size_t s : layout().start)
        for (std::size_t d = 0; d < 48; ++d) {
            // The sizes are unsigned, so the step back is limited to `s`: below a start of 12, a
            // step of 20 gives 0 instead of wrapping to a huge number.
            sizes.push_back(s - std::min(s, d));
            sizes.push_back(s + d);
        }
    for (std::size_t n = 4096; n < good.size(); n += 241)
        sizes.push_back(n);
    // Largest first, because the file is only ever shortened below. Growing it again would fill it
    // with zeros instead of its old bytes. The sort also brings equal sizes together, which
    // std::unique needs.
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

    const std::string path = write("ku32.dat", good);
    for (std::size_t size : sizes) {
        // The steps past the last starts can reach the full length or more, and those are not
        // truncations.
        if (size >= good.size())
            continue;
        ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);  // shrinks the same file, in order
        const std::string problem = check_datafile_file(path.c_str());
        // An empty file has a message of its own. For the other sizes, rfind from position 0 tests
        // only whether the text begins with the words, since the object named varies with the cut.
        if (size == 0)
            ASSERT_EQ(problem, "is empty");
        else
            ASSERT_EQ(problem.rfind("truncated in ", 0), 0u)
                << "cut at " << size << ": " << problem;
    }
}

// Random damage to the records' headers: whatever the check lets through loads without a crash
// and is then judged by the object check.
TEST_F(GameDataFiles, DamagedHeadersNeverReachAllegroBroken) {
    const Layout& at = layout();
    // The fixed seed gives the same damage on every run, so the round number in a failure is
    // enough to find the file again.
    std::mt19937 random(1234);
    int passed = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes b = built();
        const int flips = 1 + int(random() % 3);
        for (int i = 0; i < flips; ++i) {
            const int n = int(random() % obj_count);
            const std::size_t from = at.start[n];
            // The damage falls between the record's start and 24 bytes into its data, which takes
            // in the properties, the header and the head of the picture. A shorter record ends the
            // range at the next start, so the list of starts needs one entry past the last object.
            const std::size_t span = std::min<std::size_t>(at.data(n) + 24, at.start[n + 1]) - from;
            // Flips one bit. Two flips of a round can hit the same bit and cancel out, so a round
            // may leave the file as it was.
            b[from + random() % span] ^= static_cast<unsigned char>(1 << (random() % 8));
        }
        const std::string path = write("ku32.dat", b);
        if (check_datafile_file(path.c_str()).empty()) {
            passed += 1;
            DATAFILE* data = load_datafile(path.c_str());
            ASSERT_NE(data, nullptr) << "round " << round;
            // The answer is dropped on purpose, since the objects may well be wrong here. What
            // matters is that the check returns on anything the structure check let through.
            check_game_objects(data);
            unload_datafile(data);
        }
    }
    // One refusal in 300 rounds is enough to pass. It guards against a structure check that
    // accepts everything.
    EXPECT_LT(passed, 300);  // most damage is seen
}

// load_game_data_file names the full path of what it read in every refusal.
TEST_F(GameDataFiles, LoadingNamesThePathItTried) {
    const std::string path = (fs::path(dir) / "ku32.dat").string();
    EXPECT_EQ(load_game_data_file(path), nullptr);
    EXPECT_EQ(game_data_error(), path + ": cannot open: No such file or directory");

    // The cut falls exactly where object 60 begins, so objects 0 to 59 are whole and 60 is the
    // first one missing.
    write("ku32.dat", Bytes(built().begin(), built().begin() + long(layout().start[60])));
    EXPECT_EQ(load_game_data_file(path), nullptr);
    EXPECT_EQ(game_data_error(), path + ": truncated in object 60");

    std::vector<Bytes> r = built_records();
    r[obj_background_tile] = r[obj_edge_across];
    write("ku32.dat", datafile_of(r));
    EXPECT_EQ(load_game_data_file(path), nullptr);
    EXPECT_EQ(game_data_error(), path + ": " + object_text(obj_background_tile) +
                                     " is a RLE sprite, expected a bitmap");

    // The good file comes last, after three refusals, to show that a successful load clears the
    // old error. The caller owns what it gets and unloads it.
    write("ku32.dat", built());
    DATAFILE* data = load_game_data_file(path);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(game_data_error(), "");
    if (data)
        unload_datafile(data);
}

// The player reads first what is wrong and what to do, by the kind of trouble; in a folder an
// archiver made to run the game out of its zip, that the zip is to be extracted first.
TEST_F(GameDataFiles, TroubleSaysWhatToDo) {
    const std::string fresh = "install the game again, from its package or its tarball";
    const std::string zip =
        "chromafall was started from inside its zip: extract the zip first (in Explorer: "
        "right-click it, Extract All), then start chromafall in the folder it makes";
    struct Case {
        const char* folder;
        // Receives the folder once it exists and puts there whatever the case needs. Doing nothing
        // leaves ku32.dat missing.
        std::function<void(const fs::path&)> make;
        std::string advice;
    };
    // The zip cases show that a parent folder's name counts as well as the last one, and that
    // upper and lower case are alike. Of the two lookalikes, one has no number after Temp and the
    // other does not end in .zip, so both get the plain advice for a missing file.
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "ku32.dat is missing beside chromafall: " + fresh},
        {"damaged",
         [&](const fs::path& at) {
             // The stream is a temporary, closed at the end of the statement, so the bytes are on
             // disk before the load reads them.
             std::ofstream(at / "ku32.dat", std::ios::binary) << "not a datafile";
         },
         "ku32.dat beside chromafall is damaged: take a fresh copy: " + fresh},
        {"taken", [](const fs::path& at) { fs::create_directory(at / "ku32.dat"); },
         "something else has taken the name ku32.dat beside chromafall: move it away, then " +
             fresh},
        {"Temp1_chromafall-0.2.0-win64.zip/Chromafall-0.2.0", [](const fs::path&) {}, zip},
        {"TEMP23_Other Name.ZIP", [](const fs::path&) {}, zip},
        {"7zO4A1B2C3D", [](const fs::path&) {}, zip},
        {"Rar$EXa1234.5678", [](const fs::path&) {}, zip},
        // Names that only look alike.
        {"Temp_chromafall.zip", [](const fs::path&) {},
         "ku32.dat is missing beside chromafall: " + fresh},
        {"Temp1_chromafall.zipped", [](const fs::path&) {},
         "ku32.dat is missing beside chromafall: " + fresh},
    };
    for (const Case& c : cases) {
        const fs::path at = fs::path(dir) / c.folder;
        // A case's folder may be two levels deep, so the parents are made as well.
        fs::create_directories(at);
        c.make(at);
        const std::string path = (at / "ku32.dat").string();
        EXPECT_EQ(load_game_data_file(path), nullptr) << c.folder;
        // Describes the latest load, so it is read straight after the refusal. Its path and
        // problem joined by a colon must equal the one-line error.
        const GameDataTrouble& trouble = game_data_trouble();
        EXPECT_EQ(trouble.advice, c.advice) << c.folder;
        EXPECT_EQ(trouble.path, path) << c.folder;
        EXPECT_EQ(trouble.path + ": " + trouble.problem, game_data_error()) << c.folder;
    }
}

// What a system's file reports of a failed load becomes the same sentence on every system: the
// step that failed, and the system's words or numbers.
TEST(LoadProblem, EachStepIsSaidInThePlayersWords) {
    // The limit is rounded down and the file's size up, so the message does not overstate the one
    // or understate the other: 100 * 1024 + 1023 bytes read as 100 KiB, and 300 * 1024 + 1 as 301
    // KiB. An error number of 0 becomes "unknown error", and no trouble gives an empty text.
    const struct {
        LoadTrouble trouble;
        std::size_t size;
        std::string said;
    } cases[] = {
        {{LoadTrouble::copy, "No space left on device", 0, 0},
         1000,
         "cannot make a copy to load: No space left on device"},
        {{LoadTrouble::size_limit, "", 100 * 1024 + 1023, 0},
         300 * 1024 + 1,
         "cannot make the copy the game loads: the file size limit (ulimit -f) of 100 KiB is "
         "below its 301 KiB"},
        {{LoadTrouble::load, "", 0, ENOMEM},
         1000,
         "Allegro cannot load it: Cannot allocate memory"},
        {{LoadTrouble::load, "", 0, 0}, 1000, "Allegro cannot load it: unknown error"},
        {{LoadTrouble::none, "", 0, 0}, 1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load_problem(c.trouble, c.size), c.said) << c.said;
}

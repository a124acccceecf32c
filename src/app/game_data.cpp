/*
 * Loads the game's Allegro datafile after a structural check of its bytes, then checks that the
 * loaded objects are the pictures the game draws. load_game_data builds a path beside the
 * executable and runs check_datafile_file, load_datafile and check_game_objects in that order. The
 * file check reads the bytes into memory and walks them with a Reader, object by object, down to
 * the runs of each RLE row. The checks return a problem as a text fragment, empty when nothing is
 * wrong; load_game_data joins it to the path in last_error, which game_data_error hands out.
 */
#include "app/game_data.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// load_game_data returns the datafile and does not set this pointer; assigning it is left to the
// caller.
DATAFILE* game_data = nullptr;

namespace {

// Set on each failing path of load_game_data and cleared on success, so it describes the latest
// call.
std::string last_error;

// What the game draws, object by object.
constexpr int objects_needed = 98;  // objects 0 to 97

struct Need {
    int object;
    int type;  // DAT_RLE_SPRITE or DAT_BITMAP
    int w, h;  // exact size, or the least size when `at_least`
    bool at_least;
};

// check_game_objects relies on two rules here: each index is below objects_needed, and each type
// is one that kind_name can name.
const Need needs[] = {
    {0, DAT_RLE_SPRITE, 1, 1, true},      // the board well
    {13, DAT_RLE_SPRITE, 32, 16, false},  // horizontal frame edge
    {19, DAT_RLE_SPRITE, 16, 32, false},  // vertical frame edge
    {25, DAT_RLE_SPRITE, 16, 16, false},  // frame corners
    {31, DAT_RLE_SPRITE, 16, 16, false},
    {37, DAT_RLE_SPRITE, 16, 16, false},
    {43, DAT_RLE_SPRITE, 16, 16, false},
    {52, DAT_BITMAP, 1, 1, true},         // background tile
    {67, DAT_RLE_SPRITE, 32, 32, false},  // block images of colours 1..4
    {69, DAT_RLE_SPRITE, 1, 1, true},     // title picture
    {78, DAT_RLE_SPRITE, 32, 32, false},
    {81, DAT_RLE_SPRITE, 32, 32, false},
    {86, DAT_RLE_SPRITE, 32, 32, false},
    {90, DAT_BITMAP, 96, 32, true},  // clock pictures, start to end
    {91, DAT_BITMAP, 96, 32, true},
    {92, DAT_BITMAP, 96, 32, true},
    {93, DAT_BITMAP, 96, 32, true},
    {94, DAT_BITMAP, 96, 32, true},
    {95, DAT_BITMAP, 96, 32, true},
    {96, DAT_BITMAP, 96, 32, true},
    {97, DAT_BITMAP, 96, 32, true},
};

// A datafile bigger than this is not ours; it is not read into memory.
constexpr long max_file_size = 64L * 1024 * 1024;

// Null means the type has no name here; type_text then spells out the raw id.
const char* kind_name(int type) {
    switch (type) {
        case DAT_BITMAP:
            return "a bitmap";
        case DAT_RLE_SPRITE:
            return "a RLE sprite";
        case DAT_C_SPRITE:
            return "a compiled sprite";
        case DAT_XC_SPRITE:
            return "a mode-X compiled sprite";
        case DAT_PALETTE:
            return "a palette";
        case DAT_FILE:
            return "a nested datafile";
        case DAT_FONT:
            return "a font";
        case DAT_SAMPLE:
            return "a sample";
        case DAT_MIDI:
            return "a MIDI tune";
        case DAT_PATCH:
            return "a patch";
        case DAT_FLI:
            return "an FLI animation";
        default:
            return nullptr;
    }
}

std::string type_text(int type) {
    if (const char* name = kind_name(type))
        return name;
    // An id packs four characters, the first in the top byte. 0x41424300 reads as 'ABC?', since
    // the last byte is not printable.
    std::string id = "an object of type '";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xff);
        id += (c >= 32 && c < 127) ? c : '?';
    }
    return id + "'";
}

std::string object_text(int n) {
    return "object " + std::to_string(n);
}

std::string size_text(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// Big-endian reads from the file image, bounded by `end`.
struct Reader {
    const unsigned char* pos;
    const unsigned char* end;

    // pos must never pass end: the negative difference would become a huge size_t, and has() would
    // then accept anything.
    std::size_t left() const { return static_cast<std::size_t>(end - pos); }
    bool has(std::size_t n) const { return left() >= n; }
    // The read functions do not check bounds themselves, so callers must ask has() first.
    std::uint32_t u32() {
        const std::uint32_t v = (std::uint32_t(pos[0]) << 24) | (std::uint32_t(pos[1]) << 16) |
                                (std::uint32_t(pos[2]) << 8) | std::uint32_t(pos[3]);
        pos += 4;
        return v;
    }
    int u16() {
        const int v = (pos[0] << 8) | pos[1];
        pos += 2;
        return v;
    }
    // The words inside RLE rows are little-endian, unlike the headers around them: bytes fe ff
    // give 0xfffe.
    int u16_little() {
        const int v = pos[0] | (pos[1] << 8);
        pos += 2;
        return v;
    }
};

// Bytes per pixel of a stored bitmap of `bits`, 0 for a depth Allegro does not store.
int stored_pixel_size(int bits) {
    switch (bits) {
        case 8:
            return 1;
        case 15:
        case 16:
            return 2;
        case 24:
        case 32:
            return 3;  // 8.8.8 RGB
        // u16() gives an unsigned value, so a stored -32 arrives as 65536 - 32 = 0xffe0.
        case 0xffe0:
            return 4;  // -32: RGBA
        default:
            return 0;
    }
}

std::string depth_text(int bits) {
    return bits == 0xffe0 ? "-32" : std::to_string(bits);
}

// A bitmap (or a compiled sprite, stored alike): depth, width, height, then the pixels.
std::string check_bitmap_data(int n, int type, Reader data) {
    if (!data.has(6))
        return object_text(n) + " is too short for " + type_text(type);
    // The three reads run in the order written, which must stay that of the file.
    const int bits = data.u16(), w = data.u16(), h = data.u16();
    const int pixel = stored_pixel_size(bits);
    if (pixel == 0)
        return object_text(n) + " is " + type_text(type) + " of unknown colour depth " +
               depth_text(bits);
    // A 96x32 picture at 16 bits needs 96 * 32 * 2 = 6144 bytes after its six-byte header.
    const std::size_t need = std::size_t(w) * std::size_t(h) * std::size_t(pixel);
    if (data.left() != need)
        return object_text(n) + " is a " + size_text(w, h) + " " + depth_text(bits) +
               "-bit picture of " + std::to_string(data.left()) + " bytes, expected " +
               std::to_string(need);
    return "";
}

// A 16-bit RLE sprite: depth, width, height, data size, then for each row runs of pixels and
// skips closed by an end-of-line marker. Allegro copies the rows without looking at the size,
// so every row must end inside the data and stay within the width.
std::string check_rle_data(int n, Reader data) {
    if (!data.has(10))
        return object_text(n) + " is too short for a RLE sprite";
    const int bits = data.u16(), w = data.u16(), h = data.u16();
    const std::uint32_t size = data.u32();
    if (bits != 16)
        return object_text(n) + " is a " + depth_text(bits) + "-bit RLE sprite, expected 16-bit";
    // The record must hold exactly the size the sprite claims, neither less nor more; the rows are
    // then measured against that same data.
    if (data.left() != size)
        return object_text(n) + " is a RLE sprite of " + std::to_string(size) +
               " bytes in a record of " + std::to_string(data.left());
    const std::string damaged = object_text(n) + " is a damaged RLE sprite";
    for (int y = 0; y < h; ++y) {
        int x = 0;
        for (;;) {
            if (!data.has(2))
                return damaged + " (row " + std::to_string(y) + " does not end)";
            const int c = data.u16_little();
            // Must come before the skip test: the marker has its top bit set too and would
            // otherwise count as a skip.
            if (c == MASK_COLOR_16)
                break;
            if (c & 0x8000) {
                // A skip is a negative 16-bit count: 0xfffe adds 0x10000 - 0xfffe = 2 columns. In
                // a row of width 3, that skip, a run of 1 with its pixel and the marker end at x =
                // 3.
                x += 0x10000 - c;  // a skip
            } else {
                // A run of c pixels is followed by c two-byte values, which must all be present
                // before pos moves over them.
                if (!data.has(std::size_t(c) * 2))
                    return damaged + " (row " + std::to_string(y) + " does not end)";
                data.pos += std::size_t(c) * 2;
                x += c;
            }
            // Checked after each run or skip, so x stays small, and each turn uses up at least two
            // bytes, so the loop ends even on runs of length zero.
            if (x > w)
                return damaged + " (row " + std::to_string(y) + " is too wide)";
        }
    }
    if (data.left() != 0)
        return damaged + " (data after the last row)";
    return "";
}

// Object n: its property chunks, then its header and data.
std::string check_object(int n, Reader& file) {
    const std::string truncated = "truncated in " + object_text(n);
    for (;;) {
        if (!file.has(4))
            return truncated;
        const std::uint32_t type = file.u32();
        // Properties come in any number, including none, before the object. A different id belongs
        // to the object header, so the four bytes are given back and read again below.
        if (type != std::uint32_t(DAT_PROPERTY)) {
            file.pos -= 4;
            break;
        }
        if (!file.has(8))
            return truncated;
        file.u32();  // property type
        const std::uint32_t size = file.u32();
        if (file.left() < size)
            return truncated;
        file.pos += size;
    }
    if (!file.has(12))
        return truncated;
    const int type = static_cast<int>(file.u32());
    const std::uint32_t stored = file.u32();
    const std::uint32_t size = file.u32();
    // The top bit marks a negative size, which is how a compressed object is stored. Tested before
    // the comparison of sizes, so that such an object gets the message that explains it.
    if (size & 0x80000000u)
        return object_text(n) +
               " is compressed; the game reads only "
               "uncompressed datafiles (dat -c0)";
    if (stored != size)
        return object_text(n) + " claims " + std::to_string(stored) + " bytes stored for " +
               std::to_string(size) + " bytes of data";
    if (file.left() < size)
        return truncated;
    // The object gets a reader of its own, ending at its last byte, so a damaged picture cannot be
    // read on into the next object. It is passed by value, and file moves past the data
    // independently.
    Reader data{file.pos, file.pos + size};
    file.pos += size;
    switch (type) {
        case DAT_BITMAP:
        case DAT_C_SPRITE:
        case DAT_XC_SPRITE:
            return check_bitmap_data(n, type, data);
        case DAT_RLE_SPRITE:
            return check_rle_data(n, data);
        case DAT_FILE:
        case DAT_FONT:
        case DAT_SAMPLE:
        case DAT_MIDI:
        case DAT_PATCH:
            // Allegro parses these; the game's datafile holds only pictures.
            return object_text(n) + " is " + type_text(type) +
                   ", which the game's datafile never holds";
        default:
            return "";  // kept as raw bytes: the size is all that matters
    }
}

// The order follows the file: pack magic, datafile magic, object count, objects. The messages
// start with a verb or a place because set_error puts the path in front.
std::string check_image(const std::vector<unsigned char>& bytes) {
    if (bytes.empty())
        return "is empty";
    Reader file{bytes.data(), bytes.data() + bytes.size()};
    if (!file.has(4))
        return "truncated in the header";
    const std::uint32_t pack_magic = file.u32();
    if (pack_magic == std::uint32_t(F_PACK_MAGIC))
        return "is compressed; the game reads only uncompressed datafiles (dat -c0)";
    if (pack_magic != std::uint32_t(F_NOPACK_MAGIC))
        return "is not an Allegro datafile";
    if (!file.has(4))
        return "truncated in the header";
    if (file.u32() != std::uint32_t(DAT_MAGIC))
        return "is not an Allegro datafile";
    if (!file.has(4))
        return "truncated in the header";
    const std::uint32_t count = file.u32();
    if (count & 0x80000000u)
        return "claims a negative number of objects";
    // A count far too large does no harm: each object needs at least 12 bytes, so the loop stops
    // at the first one the file cannot hold. A count of zero passes here and is refused by
    // check_game_objects.
    for (std::uint32_t n = 0; n < count; ++n) {
        std::string problem = check_object(static_cast<int>(n), file);
        if (!problem.empty())
            return problem;
    }
    if (file.left() != 0)
        return "holds " + std::to_string(file.left()) + " stray bytes after its " +
               std::to_string(count) + " objects";
    return "";
}

void set_error(const std::string& path, const std::string& problem) {
    last_error = path + ": " + problem;
}

}  // namespace

std::string check_datafile_file(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return std::string("cannot open: ") + std::strerror(errno);
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Checked after each chunk, so at most one chunk beyond the limit is ever held.
        if (long(bytes.size()) > max_file_size) {
            std::fclose(f);
            return "is larger than " + std::to_string(max_file_size / (1024 * 1024)) +
                   " MiB, too large for the game's datafile";
        }
        // A short count means the end of the file or an error; ferror below tells them apart.
        if (got < sizeof chunk)
            break;
    }
    const bool failed = std::ferror(f);
    // Kept before fclose, which may change errno.
    const int read_errno = errno;
    std::fclose(f);
    if (failed)
        return std::string("cannot read: ") + std::strerror(read_errno);
    return check_image(bytes);
}

std::string check_game_objects(const DATAFILE* data) {
    if (!data)
        return "nothing loaded";
    int count = 0;
    // The loaded array carries no length; DAT_END closes it. The count must be known before the
    // loop below indexes up to object 97.
    while (data[count].type != DAT_END)
        count += 1;
    if (count < objects_needed)
        return "holds only " + std::to_string(count) + " objects, expected " +
               std::to_string(objects_needed) + " (objects 0 to " +
               std::to_string(objects_needed - 1) + ")";
    for (const Need& need : needs) {
        const DATAFILE& object = data[need.object];
        const std::string name = object_text(need.object);
        if (object.type != need.type)
            return name + " is " + type_text(object.type) + ", expected " + kind_name(need.type);
        // Tested before the casts below, whose results are dereferenced for the size.
        if (!object.dat)
            return name + " holds no picture";
        int w, h, depth;
        if (need.type == DAT_RLE_SPRITE) {
            const auto* sprite = static_cast<const RLE_SPRITE*>(object.dat);
            w = sprite->w;
            h = sprite->h;
            depth = sprite->color_depth;
        } else {
            auto* bitmap = static_cast<BITMAP*>(object.dat);
            w = bitmap->w;
            h = bitmap->h;
            // This is the depth in memory, which can differ from the stored one because Allegro
            // may convert bitmaps while loading.
            depth = bitmap_color_depth(bitmap);
        }
        const std::string kind = need.type == DAT_RLE_SPRITE ? "RLE sprite" : "bitmap";
        const bool fits =
            need.at_least ? (w >= need.w && h >= need.h) : (w == need.w && h == need.h);
        if (!fits)
            return name + " is a " + size_text(w, h) + " " + kind + ", expected " +
                   (need.at_least ? "at least " : "") + size_text(need.w, need.h);
        if (depth != 16)
            return name + " is a " + std::to_string(depth) + "-bit " + kind + ", expected 16-bit";
    }
    return "";
}

// On success the caller owns the datafile and releases it with unload_datafile; null means
// game_data_error() has the reason.
DATAFILE* load_game_data(const char* name) {
    char exe_path[256], data_path[256];
    get_executable_name(exe_path, sizeof exe_path);
    replace_filename(data_path, exe_path, name, sizeof data_path);

    // The same with room to spare: a path that the 256-byte buffers cut would name another file.
    static char long_exe[4096], long_data[4096];
    get_executable_name(long_exe, sizeof long_exe);
    replace_filename(long_data, long_exe, name, sizeof long_data);
    if (std::strcmp(long_data, data_path) != 0) {
        set_error(long_data,
                  "path longer than " + std::to_string(sizeof data_path - 1) + " characters");
        return nullptr;
    }

    // Comes before load_datafile, so a file with a damaged structure is reported here and not
    // handed to Allegro's parser.
    std::string problem = check_datafile_file(data_path);
    if (!problem.empty()) {
        set_error(data_path, problem);
        return nullptr;
    }
    DATAFILE* data = load_datafile(data_path);
    if (!data) {
        set_error(data_path, std::string("Allegro cannot load it: ") +
                                 (errno ? std::strerror(errno) : "unknown error"));
        return nullptr;
    }
    problem = check_game_objects(data);
    if (!problem.empty()) {
        // The datafile loaded but lacks what the game draws, so it is released here; the caller
        // gets only null.
        unload_datafile(data);
        set_error(data_path, problem);
        return nullptr;
    }
    last_error.clear();
    return data;
}

// A reference to the shared text, which the next load_game_data call changes; copy it to keep it.
const std::string& game_data_error() {
    return last_error;
}

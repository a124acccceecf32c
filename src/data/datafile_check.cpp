#include "data/datafile_check.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "data/regular_file.h"

namespace {

// A datafile bigger than this is not ours; it is not read into memory.
constexpr long max_file_size = 64L * 1024 * 1024;

// Types that Allegro's loader parses with a reader of its own, and so must not reach it damaged
// or unchecked. Every other type is kept as raw bytes.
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
        case DAT_END:
            return "the end marker";
        default:
            return nullptr;
    }
}

// Big-endian reads from the file image, bounded by `end`.
struct Reader {
    const unsigned char* pos;
    const unsigned char* end;

    std::size_t left() const { return static_cast<std::size_t>(end - pos); }
    bool has(std::size_t n) const { return left() >= n; }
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
        case 0xffe0:
            return 4;  // -32: RGBA
        default:
            return 0;
    }
}

std::string depth_text(int bits) {
    return bits == 0xffe0 ? "-32" : std::to_string(bits);
}

// A bitmap: depth, width, height, then the pixels.
std::string check_bitmap_data(int n, Reader data) {
    if (!data.has(6))
        return object_name(n) + " is too short for a bitmap";
    const int bits = data.u16(), w = data.u16(), h = data.u16();
    const int pixel = stored_pixel_size(bits);
    if (pixel == 0)
        return object_name(n) + " is a bitmap of unknown colour depth " + depth_text(bits);
    const std::size_t need = std::size_t(w) * std::size_t(h) * std::size_t(pixel);
    if (data.left() != need)
        return object_name(n) + " is a " + picture_size(w, h) + " " + depth_text(bits) +
               "-bit picture of " + std::to_string(data.left()) + " bytes, expected " +
               std::to_string(need);
    return "";
}

// A 16-bit RLE sprite: depth, width, height, data size, then for each row runs of pixels and
// skips closed by an end-of-line marker. Allegro copies the rows without looking at the size,
// so every row must end inside the data and stay within the width.
std::string check_rle_data(int n, Reader data) {
    if (!data.has(10))
        return object_name(n) + " is too short for a RLE sprite";
    const int bits = data.u16(), w = data.u16(), h = data.u16();
    const std::uint32_t size = data.u32();
    if (bits != 16)
        return object_name(n) + " is a " + depth_text(bits) + "-bit RLE sprite, expected 16-bit";
    if (data.left() != size)
        return object_name(n) + " is a RLE sprite of " + std::to_string(size) +
               " bytes in a record of " + std::to_string(data.left());
    const std::string damaged = object_name(n) + " is a damaged RLE sprite";
    for (int y = 0; y < h; ++y) {
        int x = 0;
        for (;;) {
            if (!data.has(2))
                return damaged + " (row " + std::to_string(y) + " does not end)";
            const int c = data.u16_little();
            if (c == MASK_COLOR_16)
                break;
            if (c & 0x8000) {
                x += 0x10000 - c;  // a skip
            } else {
                if (!data.has(std::size_t(c) * 2))
                    return damaged + " (row " + std::to_string(y) + " does not end)";
                data.pos += std::size_t(c) * 2;
                x += c;
            }
            if (x > w)
                return damaged + " (row " + std::to_string(y) + " is too wide)";
        }
    }
    if (data.left() != 0)
        return damaged + " (data after the last row)";
    return "";
}

// The property chunks before object n's header. Empty when they are sound.
std::string skip_properties(int n, Reader& file) {
    const std::string truncated = "truncated in " + object_name(n);
    for (;;) {
        if (!file.has(4))
            return truncated;
        const std::uint32_t type = file.u32();
        if (type != std::uint32_t(DAT_PROPERTY)) {
            file.pos -= 4;
            return "";
        }
        if (!file.has(8))
            return truncated;
        // A property of the end marker's type would end the object's property list early.
        if (file.u32() == std::uint32_t(DAT_END))
            return object_name(n) + " has a property whose type is the end marker";
        const std::uint32_t size = file.u32();
        if (file.left() < size)
            return truncated;
        file.pos += size;
    }
}

// The data of object n, of type `type`.
std::string check_object_data(int n, int type, Reader data) {
    switch (type) {
        case DAT_BITMAP:
            return check_bitmap_data(n, data);
        case DAT_RLE_SPRITE:
            return check_rle_data(n, data);
        case DAT_END:
            // The loader looks the type up among its readers, whose empty slots hold this type.
            return object_name(n) + " has the end marker for its type";
        case DAT_C_SPRITE:
        case DAT_XC_SPRITE:
        case DAT_FILE:
        case DAT_FONT:
        case DAT_SAMPLE:
        case DAT_MIDI:
        case DAT_PATCH:
            // Allegro parses these; the game's datafile holds only bitmaps and RLE sprites.
            return object_name(n) + " is " + datafile_type_text(type) +
                   ", which the game's datafile never holds";
        default:
            return "";  // kept as raw bytes: the size is all that matters
    }
}

// Object n: its property chunks, then its header and data.
std::string check_object(int n, Reader& file) {
    const std::string properties = skip_properties(n, file);
    if (!properties.empty())
        return properties;
    const std::string truncated = "truncated in " + object_name(n);
    if (!file.has(12))
        return truncated;
    const int type = static_cast<int>(file.u32());
    const std::uint32_t stored = file.u32();
    const std::uint32_t size = file.u32();
    if (size & 0x80000000u)
        return object_name(n) +
               " is compressed; the game reads only "
               "uncompressed datafiles (dat -c0)";
    if (stored != size)
        return object_name(n) + " claims " + std::to_string(stored) + " bytes stored for " +
               std::to_string(size) + " bytes of data";
    if (file.left() < size)
        return truncated;
    const Reader data{file.pos, file.pos + size};
    file.pos += size;
    return check_object_data(n, type, data);
}

}  // namespace

std::string object_name(int n) {
    return "object " + std::to_string(n);
}

std::string picture_size(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string datafile_type_text(int type) {
    if (const char* name = kind_name(type))
        return name;
    std::string id = "an object of type '";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xff);
        id += (c >= 32 && c < 127) ? c : '?';
    }
    return id + "'";
}

std::string check_datafile_image(const FileBytes& bytes) {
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
    // Only this format: Allegro reads an older one without any of these checks.
    if (file.u32() != std::uint32_t(DAT_MAGIC))
        return "is not an Allegro datafile";
    if (!file.has(4))
        return "truncated in the header";
    const std::uint32_t count = file.u32();
    if (count & 0x80000000u)
        return "claims a negative number of objects";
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

std::string read_datafile(const char* path, FileBytes& bytes) {
    return read_regular_file(path, max_file_size, bytes);
}

std::string check_datafile_file(const char* path) {
    FileBytes bytes;
    const std::string problem = read_datafile(path, bytes);
    return problem.empty() ? check_datafile_image(bytes) : problem;
}

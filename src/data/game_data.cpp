#include "data/game_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/datafile_check.h"
#include "data/regular_file.h"
#include "sys/os.h"

DATAFILE* game_data = nullptr;

namespace {

std::string last_error;

// What the game draws, object by object.
struct Need {
    int object;
    int type;  // DAT_RLE_SPRITE or DAT_BITMAP
    int w, h;  // exact size, or the least size when `at_least`
    bool at_least;
};

const Need needs[] = {
    {obj_board_well, DAT_RLE_SPRITE, 1, 1, true},
    {obj_edge_across, DAT_RLE_SPRITE, 32, 16, false},
    {obj_edge_down, DAT_RLE_SPRITE, 16, 32, false},
    {obj_corner_bottom_left, DAT_RLE_SPRITE, 16, 16, false},
    {obj_corner_top_left, DAT_RLE_SPRITE, 16, 16, false},
    {obj_corner_top_right, DAT_RLE_SPRITE, 16, 16, false},
    {obj_corner_bottom_right, DAT_RLE_SPRITE, 16, 16, false},
    {obj_background_tile, DAT_BITMAP, 1, 1, true},
    {obj_block_1, DAT_RLE_SPRITE, 32, 32, false},
    {obj_title_picture, DAT_RLE_SPRITE, 1, 1, true},
    {obj_block_2, DAT_RLE_SPRITE, 32, 32, false},
    {obj_block_3, DAT_RLE_SPRITE, 32, 32, false},
    {obj_block_4, DAT_RLE_SPRITE, 32, 32, false},
    // The clock's pictures, start to end.
    {obj_clock_start, DAT_BITMAP, 96, 32, true},
    {obj_clock_start + 1, DAT_BITMAP, 96, 32, true},
    {obj_clock_start + 2, DAT_BITMAP, 96, 32, true},
    {obj_clock_start + 3, DAT_BITMAP, 96, 32, true},
    {obj_clock_start + 4, DAT_BITMAP, 96, 32, true},
    {obj_clock_start + 5, DAT_BITMAP, 96, 32, true},
    {obj_clock_start + 6, DAT_BITMAP, 96, 32, true},
    {obj_clock_end, DAT_BITMAP, 96, 32, true},
};
static_assert(obj_clock_end == obj_clock_start + 7, "the clock has six stages between");

void set_error(const std::string& path, const std::string& problem) {
    last_error = path + ": " + problem;
}

std::string kib(unsigned long long bytes) {
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

// What the system said of the program's folder, in the player's words.
std::string folder_problem(FolderTrouble trouble, const std::string& path,
                           const std::string& reason) {
    switch (trouble) {
        case FolderTrouble::none:
            return path_limit_problem(path);
        case FolderTrouble::unknown:
            return "cannot find the program's folder: " + reason;
        case FolderTrouble::too_long:
            return "the program's folder has a path longer than " +
                   std::to_string(os_path_limit().longest) + " " + os_path_limit().unit;
        case FolderTrouble::code_page:
            break;
    }
    return "the program's folder has a name that does not fit the system's code page";
}

}  // namespace

std::string check_game_objects(const DATAFILE* data) {
    if (!data)
        return "nothing loaded";
    int count = 0;
    while (data[count].type != DAT_END)
        count += 1;
    if (count < obj_count)
        return "holds only " + std::to_string(count) + " objects, expected " +
               std::to_string(obj_count) + " (objects 0 to " + std::to_string(obj_count - 1) + ")";
    for (const Need& need : needs) {
        const DATAFILE& object = data[need.object];
        const std::string name = object_name(need.object);
        if (object.type != need.type)
            return name + " is " + datafile_type_text(object.type) + ", expected " +
                   datafile_type_text(need.type);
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
            depth = bitmap_color_depth(bitmap);
        }
        const std::string kind = need.type == DAT_RLE_SPRITE ? "RLE sprite" : "bitmap";
        const bool fits =
            need.at_least ? (w >= need.w && h >= need.h) : (w == need.w && h == need.h);
        if (!fits)
            return name + " is a " + picture_size(w, h) + " " + kind + ", expected " +
                   (need.at_least ? "at least " : "") + picture_size(need.w, need.h);
        if (depth != 16)
            return name + " is a " + std::to_string(depth) + "-bit " + kind + ", expected 16-bit";
    }
    return "";
}

std::string load_problem(const LoadTrouble& trouble, std::size_t size) {
    switch (trouble.step) {
        case LoadTrouble::copy:
            return "cannot make a copy to load: " + trouble.reason;
        case LoadTrouble::size_limit:
            // The limit rounds down: it is below the size, which rounds up.
            return "cannot make the copy the game loads: the file size limit (ulimit -f) of " +
                   std::to_string(trouble.limit / 1024) + " KiB is below its " + kib(size);
        case LoadTrouble::load:
            return std::string("Allegro cannot load it: ") + os_error_text(trouble.error);
        case LoadTrouble::none:
            break;
    }
    return "";
}

DATAFILE* load_game_data(const char* name) {
    // The program's folder as the system names it, counted against the system's own limit:
    // no fixed buffer cuts it into the name of another file.
    std::string path, reason;
    const FolderTrouble trouble = os_path_beside_program(name, path, reason);
    const std::string problem = folder_problem(trouble, path, reason);
    if (!problem.empty()) {
        set_error(path, problem);
        return nullptr;
    }
    return load_game_data_file(path);
}

DATAFILE* load_game_data_bytes(const FileBytes& bytes, std::string& problem) {
    problem = check_datafile_image(bytes);
    if (!problem.empty())
        return nullptr;
    LoadTrouble trouble;
    DATAFILE* data = os_load_datafile_bytes(bytes, trouble);
    if (!data) {
        problem = load_problem(trouble, bytes.size());
        return nullptr;
    }
    problem = check_game_objects(data);
    if (!problem.empty()) {
        unload_datafile(data);
        return nullptr;
    }
    return data;
}

DATAFILE* load_game_data_file(const std::string& path) {
    FileBytes bytes;
    std::string problem = read_datafile(path.c_str(), bytes);
    DATAFILE* data = problem.empty() ? load_game_data_bytes(bytes, problem) : nullptr;
    if (!data) {
        set_error(path, problem);
        return nullptr;
    }
    last_error.clear();
    return data;
}

const std::string& game_data_error() {
    return last_error;
}

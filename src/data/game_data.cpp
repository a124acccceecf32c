/*
 * Finds, reads and checks the game's datafile, and turns a failure into words for the player.
 * load_game_data builds the path beside the program, load_game_data_file reads it, and load_bytes
 * checks the raw structure before Allegro's loader runs and the loaded objects after it. The two
 * path-based loaders return null on failure and record the reason in last_error and last_trouble,
 * which callers fetch through the accessors at the end. load_game_data_bytes hands its problem
 * straight to the caller and leaves that record alone.
 */
#include "data/game_data.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/datafile_check.h"
#include "data/regular_file.h"
#include "sys/os.h"

// The loaders return their result and do not store it here; that is left to the caller.
DATAFILE* game_data = nullptr;

namespace {

std::string last_error;
// Describes the latest failure of a path-based load, so read it only after such a load has
// returned null: a success clears last_error but not this.
GameDataTrouble last_trouble;

// What the game draws, object by object.
struct Need {
    int object;
    int type;  // DAT_RLE_SPRITE or DAT_BITMAP
    int w, h;  // exact size, or the least size when `at_least`
    bool at_least;
};

// Checked from top to bottom, and the first object that does not match is the one reported. A
// least size of 1x1 accepts a picture of any size that is not empty.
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
// The clock rows above use offsets 0 to 6 and then obj_clock_end. If the distance changed, they
// would skip a picture or check one twice.
static_assert(obj_clock_end == obj_clock_start + 7, "the clock has six stages between");

// What kind of trouble the player has with the datafile, for the advice.
enum class Fault {
    folder_unknown,
    folder_too_deep,
    folder_code_page,
    missing,
    unreadable,
    not_a_file,
    damaged,
    no_memory,
    no_copy,
    size_limit,
};

// How the player takes a fresh copy of the game's files.
std::string fresh_copy() {
    if (os_shipping() == Shipping::zip_and_setup)
        return "extract the whole zip into a folder and start the game from there, or run the "
               "setup again";
    return "install the game again, from its package or its tarball";
}

// Whether `path` lies in a folder that an archiver made to run one program out of a zip it
// shows: Explorer's "Temp1_<name>.zip" (any number), 7-Zip's "7zO..." and WinRAR's "Rar$EX...".
bool in_zip_folder(const std::string& path) {
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(start, end - start);
        // tolower and isdigit are undefined for negative values, which a plain char can hold for
        // bytes above 127; hence the casts.
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Counting starts just past "temp". For "temp1_game.zip" it stops at 5, where the
        // underscore is, and the ending matches; for "temp_game.zip" it stays at 4, so a folder
        // without a number is not taken for Explorer's.
        std::size_t digits = 4;
        while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])))
            ++digits;
        if ((name.rfind("temp", 0) == 0 && digits > 4 && digits < name.size() &&
             name[digits] == '_' && name.size() > 4 &&
             name.compare(name.size() - 4, 4, ".zip") == 0) ||
            name.rfind("7zo", 0) == 0 || name.rfind("rar$ex", 0) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// What the player reads first: what is wrong and what to do.
std::string advice(Fault fault, const std::string& path) {
    const std::string program = os_program_file();
    const std::string beside = "ku32.dat beside " + program;
    switch (fault) {
        case Fault::no_memory:
            return out_of_memory_text;
        case Fault::no_copy:
            return "the game cannot prepare ku32.dat for loading: free some memory and disk "
                   "space and start the game again";
        case Fault::size_limit:
            return "the file size limit is too small for the game: raise it (ulimit -f "
                   "unlimited) and start the game again";
        case Fault::folder_unknown:
            return "the game cannot find its own folder: start it again from its shortcut or "
                   "its folder";
        case Fault::folder_too_deep:
            return os_shipping() == Shipping::zip_and_setup
                       ? "the game's folder lies too deep: move it higher up, say to C:\\Games"
                       : "the game's folder lies too deep: move it higher up, to a shorter path";
        case Fault::folder_code_page:
            return "the game's folder has a name the system cannot hand to the game: move the "
                   "folder to one with a plain name, say C:\\Games";
        default:
            break;
    }
    // Comes before the missing-file advice because an archiver may unpack just the program it
    // runs: ku32.dat is then absent, though the player's copy is complete.
    if (in_zip_folder(path))
        return program +
               " was started from inside its zip: extract the zip first (in "
               "Explorer: right-click it, Extract All), then start " +
               program + " in the folder it makes";
    switch (fault) {
        case Fault::missing:
            return "ku32.dat is missing beside " + program + ": " + fresh_copy();
        case Fault::unreadable:
            return beside + " cannot be read: make sure you may read it, or take a fresh copy: " +
                   fresh_copy();
        case Fault::not_a_file:
            return "something else has taken the name ku32.dat beside " + program +
                   ": move it away, then " + fresh_copy();
        // Only a damaged file gets this far; its advice follows the switch.
        default:
            break;
    }
    return beside + " is damaged: take a fresh copy: " + fresh_copy();
}

void set_error(const std::string& path, const std::string& problem, Fault fault) {
    last_error = path + ": " + problem;
    last_trouble = {advice(fault, path), path, problem};
}

// The kind of trouble regular_file.cpp's words for a read that failed name.
Fault read_fault(const std::string& problem) {
    const std::string missing = std::string("cannot open: ") + std::strerror(ENOENT);
    if (problem == missing)
        return Fault::missing;
    if (problem.find("not enough memory") != std::string::npos)
        return Fault::no_memory;
    if (problem.rfind("cannot ", 0) == 0)
        return Fault::unreadable;
    if (problem.find("not a regular file") != std::string::npos)
        return Fault::not_a_file;
    return Fault::damaged;  // too large for the game's datafile
}

Fault folder_fault(FolderTrouble trouble) {
    switch (trouble) {
        case FolderTrouble::unknown:
            return Fault::folder_unknown;
        case FolderTrouble::code_page:
            return Fault::folder_code_page;
        // Takes too_long, and also none: the system may name the folder without trouble while the
        // full path still breaks the limit in folder_problem.
        default:
            return Fault::folder_too_deep;
    }
}

Fault load_fault(const LoadTrouble& trouble) {
    switch (trouble.step) {
        case LoadTrouble::copy:
            return Fault::no_copy;
        case LoadTrouble::size_limit:
            return Fault::size_limit;
        default:
            // The image has passed its structure check by now, so the error number decides between
            // a lack of memory and a file that Allegro refuses.
            return trouble.error == ENOMEM ? Fault::no_memory : Fault::damaged;
    }
}

// Rounds up, so a started KiB counts as whole: 1024 bytes give 1 KiB, 1025 give 2.
std::string kib(unsigned long long bytes) {
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

// What the system said of the program's folder, in the player's words.
std::string folder_problem(FolderTrouble trouble, const std::string& path,
                           const std::string& reason) {
    switch (trouble) {
        case FolderTrouble::none:
            // Finding the folder is not enough: the path with the file name added must also keep
            // within the limit. An empty result means there is no problem.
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
    // Allegro closes the object array with an entry of type DAT_END, the only sign of its length.
    while (data[count].type != DAT_END)
        count += 1;
    // Must precede the table, whose object numbers index the array directly. More objects than
    // expected are accepted.
    if (count < obj_count)
        return "holds only " + std::to_string(count) + " objects, expected " +
               std::to_string(obj_count) + " (objects 0 to " + std::to_string(obj_count - 1) + ")";
    for (const Need& need : needs) {
        const DATAFILE& object = data[need.object];
        const std::string name = object_name(need.object);
        // The type must match before dat is cast below, since it alone tells what dat points to.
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
        // An edge piece of 32x16 must match exactly, while a clock picture needs at least 96x32:
        // 100x40 passes, 100x30 fails on its height.
        const bool fits =
            need.at_least ? (w >= need.w && h >= need.h) : (w == need.w && h == need.h);
        if (!fits)
            return name + " is a " + picture_size(w, h) + " " + kind + ", expected " +
                   (need.at_least ? "at least " : "") + picture_size(need.w, need.h);
        // The depth is read after loading, when Allegro may have converted the stored pixels. It
        // draws an RLE sprite only onto a bitmap of the sprite's own depth.
        if (depth != 16)
            return name + " is a " + std::to_string(depth) + "-bit " + kind + ", expected 16-bit";
    }
    return "";
}

std::string load_problem(const LoadTrouble& trouble, std::size_t size) {
    switch (trouble.step) {
        case LoadTrouble::copy:
            return "cannot make a copy to load: " + trouble.reason;
        // Opposite rounding keeps close values apart: a limit of 1048000 bytes shows as 1023 KiB
        // and a size of 1048100 as 1024 KiB.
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
    // Decided by the text and not by trouble, which can be none when the path is too long.
    if (!problem.empty()) {
        set_error(path, problem, folder_fault(trouble));
        return nullptr;
    }
    return load_game_data_file(path);
}

namespace {

// load_game_data_bytes, with the kind of trouble.
DATAFILE* load_bytes(const FileBytes& bytes, std::string& problem, Fault& fault) {
    // Set first because both checks on the content mean a damaged file; only a failure in the
    // loader replaces it. On success it keeps this value, and the empty problem is what counts.
    fault = Fault::damaged;
    problem = check_datafile_image(bytes);
    if (!problem.empty())
        return nullptr;
    LoadTrouble trouble;
    DATAFILE* data = os_load_datafile_bytes(bytes, trouble);
    if (!data) {
        problem = load_problem(trouble, bytes.size());
        fault = load_fault(trouble);
        return nullptr;
    }
    problem = check_game_objects(data);
    if (!problem.empty()) {
        // The objects loaded but are not what the game draws. Nobody else holds them yet, so they
        // are freed here before null is returned.
        unload_datafile(data);
        return nullptr;
    }
    return data;
}

}  // namespace

// On success the caller owns the datafile and problem is empty; on failure the result is null and
// problem says why.
DATAFILE* load_game_data_bytes(const FileBytes& bytes, std::string& problem) {
    Fault fault;
    return load_bytes(bytes, problem, fault);
}

DATAFILE* load_game_data_file(const std::string& path) {
    FileBytes bytes;
    std::string problem = read_datafile(path.c_str(), bytes);
    Fault fault = read_fault(problem);
    // load_bytes runs only after a clean read and then overwrites both problem and fault. After a
    // failed read they keep what the reader reported, and set_error gets a matching pair either
    // way.
    DATAFILE* data = problem.empty() ? load_bytes(bytes, problem, fault) : nullptr;
    if (!data) {
        set_error(path, problem, fault);
        return nullptr;
    }
    last_error.clear();
    return data;
}

// Refers to the stored text itself, so the next load by path changes what the caller sees; copy it
// to keep it.
const std::string& game_data_error() {
    return last_error;
}

const GameDataTrouble& game_data_trouble() {
    return last_trouble;
}

// "ku32.dat": finding and loading the artwork, checking its objects, and typed access to them.
// The file's bytes are checked in data/datafile_check.
#pragma once

#include <allegro.h>

#include <cstddef>
#include <string>

#include "data/datafile_check.h"
#include "sys/os.h"

// The numbers of the objects (obj_...), written by the art tool at build time (art/generate.cpp).
#include "data/objects.h"

extern DATAFILE* game_data;  // the loaded artwork; lives until the process ends

// Loads `name` from the executable's folder. Returns null when the file is missing, unreadable,
// damaged, or lacks an object the game draws; game_data_error() then says what is wrong.
DATAFILE* load_game_data(const char* name);
// The same for the file at `path`, wherever it is.
DATAFILE* load_game_data_file(const std::string& path);
// The same for a file's bytes, already read: checked, loaded and its objects checked. Null when
// anything is wrong, with `problem` saying what.
DATAFILE* load_game_data_bytes(const FileBytes& bytes, std::string& problem);
const std::string& game_data_error();

// The same trouble as the player reads it: what is wrong and what to do in their words (which
// names the zip or the package the game came in, and a start from inside a zip), then the path
// and the problem of game_data_error().
struct GameDataTrouble {
    std::string advice;
    std::string path;
    std::string problem;
};
const GameDataTrouble& game_data_trouble();

// The player's words for why the system could not load the checked `size` bytes.
std::string load_problem(const LoadTrouble& trouble, std::size_t size);

// Checks every object the game draws for its kind and size. Empty when all are there.
std::string check_game_objects(const DATAFILE* data);

inline RLE_SPRITE* data_rle(int n) {
    return static_cast<RLE_SPRITE*>(game_data[n].dat);
}
inline BITMAP* data_bitmap(int n) {
    return static_cast<BITMAP*>(game_data[n].dat);
}

// Reading a datafile safely and walking its structure byte by byte before Allegro's loader sees
// it: the loader trusts every type and size it reads.
#pragma once

#include <string>

#include "sys/os.h"

// Reads the file at `path` into `bytes`. Anything but a regular file is refused without being
// opened for reading. Empty when read, else what is wrong.
std::string read_datafile(const char* path, FileBytes& bytes);
// Checks the structure of a datafile image. Empty when sound.
std::string check_datafile_image(const FileBytes& bytes);
// Both: reads and checks the file at `path`. Empty when sound.
std::string check_datafile_file(const char* path);

// "a bitmap", "a RLE sprite", "an object of type 'DATA'", ...
std::string datafile_type_text(int type);
// How the player's line names object n: "object 12".
std::string object_name(int n);
// A picture's size: "32x16".
std::string picture_size(int w, int h);

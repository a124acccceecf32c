// Reading a file that must be a regular file, on every system the same way.
#pragma once

#include <string>

#include "sys/os.h"

// Why the system cannot open a path this long ("path longer than 4095 bytes"), else empty.
std::string path_limit_problem(const std::string& path);

// Why a file of that kind is not read: "is a FIFO, not a regular file".
std::string not_a_regular_file(FileKind kind);

// Reads the regular file at `path` into `bytes`, at most `max_size` bytes. Anything but a regular
// file is refused without being opened for reading. Empty when read, else what is wrong; `bytes`
// is then empty.
std::string read_regular_file(const char* path, long max_size, FileBytes& bytes);

// What the player reads first when memory has run out: what to do.
constexpr const char* out_of_memory_text =
    "the computer is out of memory: close other programs and start the game again";

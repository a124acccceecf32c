// The datafile the build packs, cut into its records, and the helpers that damage copies of it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "data/objects.h"
#include "support/harness.h"

namespace datafile_test {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

inline Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::uint32_t get_u32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}

inline void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

inline void put_u16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

inline void put_id(Bytes& b, std::size_t at, const char* id) {
    std::memcpy(&b[at], id, 4);
}

inline const Bytes& built() {
    static const Bytes bytes = read_bytes(built_datafile());
    return bytes;
}

// The built file cut into its records. dat writes each object's NAME property ("OBJnn_BMP")
// first, so a record starts 12 bytes before its name; its type field follows the name.
struct Layout {
    std::vector<std::size_t> start;  // of each record; start[obj_count] is the end of the file
    std::size_t header(int n) const { return start[n] + 12 + 9; }  // type, stored, size
    std::size_t data(int n) const { return header(n) + 12; }       // depth, w, h, ...
    Bytes record(int n) const {
        return Bytes(built().begin() + long(start[n]), built().begin() + long(start[n + 1]));
    }
};

inline const Layout& layout() {
    static const Layout found = [] {
        Layout l;
        const Bytes& b = built();
        for (int n = 0; n < obj_count; ++n) {
            char name[24];  // room for any int, so the name is never cut
            std::snprintf(name, sizeof name, "OBJ%02d_BMP", n);
            const auto it = std::search(b.begin(), b.end(), name, name + 9);
            EXPECT_NE(it, b.end()) << "no record named " << name;
            l.start.push_back(std::size_t(it - b.begin()) - 12);
        }
        l.start.push_back(b.size());
        return l;
    }();
    return found;
}

// A datafile of the given records.
inline Bytes datafile_of(const std::vector<Bytes>& records) {
    Bytes b(built().begin(), built().begin() + 12);
    put_u32(b, 8, std::uint32_t(records.size()));
    for (const Bytes& r : records)
        b.insert(b.end(), r.begin(), r.end());
    return b;
}

inline std::vector<Bytes> built_records() {
    std::vector<Bytes> records;
    for (int n = 0; n < obj_count; ++n)
        records.push_back(layout().record(n));
    return records;
}

// A fresh folder for each test.
class GameDataFiles : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        char pattern[] = "/tmp/chromafall-data-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
        Headless::TearDown();
    }
    std::string write(const std::string& name, const Bytes& bytes) const {
        write_bytes(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
    std::string dir;
};

}  // namespace datafile_test

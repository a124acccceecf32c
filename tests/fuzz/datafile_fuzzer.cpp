// Coverage-guided fuzzing of the datafile's way in, as the start-up takes it: the bytes go
// through the game's own check and, when it accepts them, to Allegro's loader from the
// in-memory copy the program loads, then through the checks of the objects the game draws; what
// passes them all is drawn, as the game draws it. Allegro runs on its null system, in 16-bit
// colour, as the program's start-up sets it before loading.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/game_data.h"
#include "fuzz/fuzz_target.h"
#include "support/draw_pictures.h"

int LLVMFuzzerInitialize(int*, char***) {
    set_uformat(U_ASCII);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "datafile_fuzzer: Allegro does not start: %s\n", allegro_error);
        std::abort();
    }
    set_color_depth(16);
    return 0;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FileBytes bytes(data, data + size);
    std::string problem;
    DATAFILE* loaded = load_game_data_bytes(bytes, problem);
    if (!loaded) {
        // A refusal always says why: the player is told that line.
        if (problem.empty()) {
            std::fprintf(stderr, "datafile_fuzzer: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    draw_every_picture(loaded);
    unload_datafile(loaded);
    return 0;
}

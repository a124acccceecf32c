/*
 * Alternates title screen and games between start-up and an orderly shutdown.
 */
#include <allegro.h>

#include <new>

#include "data/regular_file.h"
#include "game/play.h"
#include "lifecycle/fatal_error.h"
#include "lifecycle/startup.h"
#include "lifecycle/stop.h"
#include "screens/title.h"

int main() {
    try {
        init_system();
        // Tested first: a stop during start-up may leave no layers for the title to draw on.
        while (!stop_requested() && title_screen() == TitleChoice::play)
            play_game();
        shutdown_system();
    } catch (const std::bad_alloc&) {
        fatal_advice(out_of_memory_text, nullptr, "out of memory");
    }
    return exit_code();
}
END_OF_MAIN()

#include <allegro.h>

#include <new>

#include "core/fatal_error.h"
#include "core/stop.h"
#include "core/system.h"
#include "game/play.h"
#include "screens/title.h"

int main() {
    try {
        init_system();
        while (!stop_requested() && title_screen() == TitleChoice::play)
            play_game();
        shutdown_system();
    } catch (const std::bad_alloc&) {
        fatal_error("out of memory");
    }
    return exit_code();
}
END_OF_MAIN()

/*
 * Alternates title screen and games until a stop request or a zero choice.
 */
#include <allegro.h>

#include "app/system.h"
#include "app/title.h"
#include "game/play.h"

int main() {
    init_system();
    while (!stop_requested() && title_screen() != 0)
        play_game();
    shutdown_system();
    return exit_code();
}
END_OF_MAIN()

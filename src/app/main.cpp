#include <allegro.h>

#include "app/system.h"
#include "app/title.h"

int main() {
    init_system();
    // Until the game itself is playable, a key other than Escape shows the title again.
    while (title_screen() != 0) {
    }
    shutdown_system();
    return 0;
}
END_OF_MAIN()

// The program's platform: Allegro itself.
#include <cstdlib>

#include "sys/os.h"
#include "sys/test_seam.h"

void plat_rest(unsigned int ms) {
    rest(ms);
}
int plat_poll_keyboard() {
    return poll_keyboard();
}
int plat_keypressed() {
    return keypressed();
}
int plat_readkey() {
    return readkey();
}

void plat_keys_down(bool* down) {
    os_keys_down(down);
}
bool plat_window_hidden() {
    return os_window_hidden();
}

void plat_board_settled() {}

void* plat_malloc(std::size_t size) {
    return std::malloc(size);
}
// Takes only blocks from plat_malloc, since both rest on the C heap; null does nothing.
void plat_free(void* block) {
    std::free(block);
}
// The bitmap belongs to Allegro, so destroy_bitmap releases it, not plat_free. Null means it could
// not be made.
BITMAP* plat_create_bitmap(int w, int h) {
    return create_bitmap(w, h);
}

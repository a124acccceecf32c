// The calls of os.h that are the same on every system: Allegro's waits, keyboard reads and
// allocations, the moments only the tests watch for, and the C library's words for errno.
#include <cstdlib>
#include <cstring>

#include "sys/os.h"

void os_rest(unsigned int ms) {
    rest(ms);
}
int os_poll_keyboard() {
    return poll_keyboard();
}
int os_keypressed() {
    return keypressed();
}
int os_readkey() {
    return readkey();
}

void* os_malloc(std::size_t size) {
    return std::malloc(size);
}
void os_free(void* block) {
    std::free(block);
}
BITMAP* os_create_bitmap(int w, int h) {
    return create_bitmap(w, h);
}

void os_frame_presented() {}
void os_board_settled() {}

const char* os_error_text(int error) {
    return error ? std::strerror(error) : "unknown error";
}

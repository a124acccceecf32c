// The narrow seam between the game and the machine: the calls that wait, read the keyboard
// buffer or allocate. The program links the Allegro version; the tests link a scripted one.
#pragma once

#include <allegro.h>

#include <cstddef>

void plat_rest(unsigned int ms);
int plat_poll_keyboard();
int plat_keypressed();
int plat_readkey();
// Marks in `down` (KEY_MAX entries) the keys down on the keyboard itself, whichever window has
// the focus (key[] says up for all of them while the window lacks it).
void plat_keys_down(bool* down);
// Whether the window cannot be seen at all (iconified).
bool plat_window_hidden();

// The board has settled: a piece has just been placed, or a clear has just finished. The program
// does nothing here; the tests check the rules of the board.
void plat_board_settled();

void* plat_malloc(std::size_t size);
void plat_free(void* block);
BITMAP* plat_create_bitmap(int w, int h);

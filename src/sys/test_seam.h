// The narrow seam between the game and the machine: the calls that wait, read the keyboard
// buffer or allocate. The program links the Allegro version; the tests link a scripted one.
#pragma once

#include <allegro.h>

#include <cstddef>

void plat_rest(unsigned int ms);
int plat_poll_keyboard();
int plat_keypressed();
int plat_readkey();

// The board has settled: a piece has just been placed, or a clear has just finished. The program
// does nothing here; the tests check the rules of the board.
void plat_board_settled();

void* plat_malloc(std::size_t size);
void plat_free(void* block);
BITMAP* plat_create_bitmap(int w, int h);

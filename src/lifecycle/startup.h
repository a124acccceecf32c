// Start-up and shut-down, and the keyboard buffer.
#pragma once

#include <allegro.h>

// Starts everything, step by step; a stop request ends start-up at its next step, leaving
// shutdown_system to undo what was done. The stop requests are taken over first, the close
// button at the end.
void init_system();
void reset_display();
// Shuts down; after an interrupt it says so on stderr in one line.
void shutdown_system();

// The low byte of readkey() for Escape.
constexpr int escape_ascii = 27;

// Empties the keyboard buffer.
void flush_keyboard();

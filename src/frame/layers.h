// The three drawing layers, each the window's size, and the helpers that compose a frame from
// them.
#pragma once

#include <allegro.h>

extern BITMAP* back_buffer;  // the frame being composed; copied to the screen
extern BITMAP* field_layer;  // the settled picture of a game; repairs back_buffer
extern BITMAP* clean_layer;  // the empty playfield of the current game; repairs field_layer

// Copies a rectangle of field_layer to the same place in back_buffer.
void restore_rect(int x, int y, int w, int h);
// Draws an RLE sprite (a block image) onto back_buffer.
void draw_block(int x, int y, RLE_SPRITE* sprite);
// Puts a whole picture into back_buffer and then field_layer with its corner at (x, y): it becomes
// part of the settled playfield.
void blit_to_layers(BITMAP* picture, int x, int y);
// Sends to the screen what changed in back_buffer since the last present: afterwards the screen
// shows back_buffer exactly.
void present_frame();

// Every drawing onto back_buffer marks what it covered, so that the next present_frame sends it.
// The helpers above mark their own rectangles.
void mark_changed(int x, int y, int w, int h);
// The whole frame goes at the next present: after back_buffer was drawn over as a whole, or the
// screen was drawn on behind present_frame's back.
void mark_all_changed();

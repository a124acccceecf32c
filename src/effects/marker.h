// The swaying line of dashes over the tallest column, and the two goal bars.
#pragma once

#include <allegro.h>

extern BITMAP* marker_dash;  // one pale-yellow dash
extern BITMAP* marker_bar;   // one red goal bar
extern int marker_y;         // top of the cell row the line marks
extern int marker_phase;     // sway phase, -31..31

void init_marker();
void update_marker();
void draw_marker();
void erase_marker();
void free_marker();

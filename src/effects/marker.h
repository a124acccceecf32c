// The swaying line of dashes over the tallest column, and the two goal bars.
#pragma once

#include <allegro.h>

#include "state/state.h"

extern BITMAP* marker_dash;  // one pale-yellow dash
extern BITMAP* marker_bar;   // one red goal bar
extern int marker_y;         // top of the cell row the line marks
extern int marker_phase;     // sway phase, -31..31

// The dashes sit this far below marker_y, and the goal bars as far below their row.
constexpr int dash_drop = 3 * tile_size / 8;

void init_marker();
void update_marker();
void draw_marker();
void erase_marker();
void free_marker();

// The clock panel on the lower side panel.
#pragma once

#include <allegro.h>

extern BITMAP* clock_panel;  // the composed clock, the panel's size
extern int next_clock_tick;  // the clock is next redrawn once ticks is past this

void init_clock();
// Recomposes the panel for the step ticks is in, into back_buffer and field_layer.
void update_clock();
// One update step: update_clock once ticks is past next_clock_tick, else nothing. Each redraw
// goes into field_layer too, so the clock has nothing to draw or erase per frame.
void update_clock_when_due();
void free_clock();

// The clock panel on the lower side panel.
#pragma once

#include <allegro.h>

extern BITMAP* clock_panel;  // the composed clock, 96x32
extern int next_clock_tick;  // the clock is next redrawn once ticks is past this

void init_clock();
void update_clock();
void free_clock();

// The overlay pass, the per-frame hooks of every paced loop of a game: the score counter, the
// marker, the clock, the particles and the popups, each drawing, updating and erasing itself.
// A new overlay is a file of its own in effects/ or panels/ and one row of the pass's table.
#pragma once

void init_overlays();
void free_overlays();
void update_overlays();
void draw_overlays();
void erase_overlays();

// The per-frame hooks of every paced loop: score counter, marker, particles, popups, clock.
#pragma once

void init_overlays();
void free_overlays();
void update_overlays();
void draw_overlays();
void erase_overlays();

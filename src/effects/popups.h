// Score popups: the points of each cleared block, rising off the top of the window.
#pragma once

#include <allegro.h>

// Every popup's picture is this size, whatever the tile size.
constexpr int popup_width = 24;
constexpr int popup_height = 8;

struct Popup {
    int x;          // left edge in pixels
    int y;          // top edge in pixels; may go negative
    BITMAP* image;  // its own picture of the number
    Popup* next;
};

extern Popup* popups;  // newest first; null when empty

void add_popup(int x, int y, int points);
void clear_popups();
void update_popups();
// Every popup onto back_buffer, masked, head to tail (the older of two lies on top).
void draw_popups();
// Restores every popup's rectangle from field_layer.
void erase_popups();
void free_popups();

/*
 * Drawing gathers in back_buffer, and present_frame copies it to the screen. field_layer keeps the
 * picture underneath, from which restore_rect erases what was drawn over it.
 */
#include "app/layers.h"

#include "app/system.h"
#include "app/text.h"

BITMAP* back_buffer = nullptr;
BITMAP* field_layer = nullptr;
BITMAP* clean_layer = nullptr;

void restore_rect(int x, int y, int w, int h) {
    blit(field_layer, back_buffer, x, y, x, y, w, h);
}

void draw_block(int x, int y, RLE_SPRITE* sprite) {
    draw_rle_sprite(back_buffer, sprite, x, y);
}

// Written to both layers, so a later restore_rect brings the picture back instead of erasing it.
void blit_to_layers(BITMAP* picture, int x, int y) {
    blit(picture, back_buffer, 0, 0, x, y, picture->w, picture->h);
    blit(picture, field_layer, 0, 0, x, y, picture->w, picture->h);
}

void present_frame() {
    blit(back_buffer, screen, 0, 0, 0, 0, gfx_width, gfx_height);
}

void draw_counter_lines() {
    // Raw pixel value 1: a near-black blue at 16 bits.
    print_text(back_buffer, 1, 32, 1, "FPS: %i", fps.load());
    print_text(back_buffer, 1, 12, 1, "RPS: %i", rps.load());
}

void restore_counter_area() {
    restore_rect(1, 0, 200, 40);
}

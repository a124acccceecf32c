// What the game does with a loaded datafile: it draws its pictures.
#pragma once

#include <allegro.h>

inline void draw_every_picture(DATAFILE* data) {
    BITMAP* canvas = create_bitmap(640, 480);
    for (int n = 0; data[n].type != DAT_END; ++n) {
        if (data[n].type == DAT_RLE_SPRITE)
            draw_rle_sprite(canvas, static_cast<RLE_SPRITE*>(data[n].dat), 0, 0);
        if (data[n].type == DAT_BITMAP) {
            BITMAP* picture = static_cast<BITMAP*>(data[n].dat);
            draw_sprite(canvas, picture, 0, 0);
            blit(picture, canvas, 0, 0, 0, 0, picture->w, picture->h);
        }
    }
    destroy_bitmap(canvas);
}

#include "game/overlays.h"

#include "core/layers.h"
#include "core/timers.h"
#include "effects/marker.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "panels/clock.h"
#include "panels/score_panel.h"
#include "state/state.h"

namespace {

// The square of particle_sprite each particle shows.
constexpr int particle_size = tile_size / 8;

// The opaque pixels of that square: a masked copy of it writes just these.
struct Dot {
    int dx, dy, colour;
};

int particle_dots(Dot (&dots)[particle_size * particle_size]) {
    int count = 0;
    const int mask = bitmap_mask_color(particle_sprite);
    for (int dy = 0; dy < particle_size; ++dy)
        for (int dx = 0; dx < particle_size; ++dx) {
            const int c = getpixel(particle_sprite, dx, dy);
            if (c != mask)
                dots[count++] = {dx, dy, c};
        }
    return count;
}

// Every particle, head to tail. A clear throws well over a thousand, so the masked copy of the
// square is done here, pixel by pixel and clipped to back_buffer, rather than by a masked_blit
// each; the pixels are the same.
void draw_particles() {
    const bool direct = is_memory_bitmap(back_buffer) && bitmap_color_depth(back_buffer) == 16 &&
                        bitmap_color_depth(particle_sprite) == 16;
    Dot dots[particle_size * particle_size];
    const int count = direct ? particle_dots(dots) : 0;
    const BITMAP* b = back_buffer;
    for (Particle* p = particles; p; p = p->next) {
        const int x = p->x / subpixels, y = p->y / subpixels;
        if (!direct) {
            masked_blit(particle_sprite, back_buffer, 0, 0, x, y, particle_size, particle_size);
        } else {
            for (int i = 0; i < count; ++i) {
                const int px = x + dots[i].dx, py = y + dots[i].dy;
                if (px >= b->cl && px < b->cr && py >= b->ct && py < b->cb)
                    reinterpret_cast<unsigned short*>(b->line[py])[px] =
                        static_cast<unsigned short>(dots[i].colour);
            }
        }
        mark_changed(x, y, particle_size, particle_size);
    }
}

}  // namespace

void init_overlays() {
    init_score_panel();
    init_marker();
    init_clock();
    init_particles();
    clear_popups();
}

void free_overlays() {
    free_score_panel();
    free_marker();
    free_clock();
    free_particles();
    free_popups();
}

void update_overlays() {
    update_score_panel();
    update_marker();
    if (particles)
        update_particles();
    if (popups)
        update_popups();
    if (ticks > next_clock_tick)
        update_clock();
}

void draw_overlays() {
    if (roll_frame != 0) {
        blit(score_panel, back_buffer, 0, 0, score_panel_x, score_panel_y, score_panel->w,
             score_panel->h);
        mark_changed(score_panel_x, score_panel_y, score_panel->w, score_panel->h);
    }
    draw_marker();
    draw_particles();
    for (Popup* p = popups; p; p = p->next) {
        masked_blit(p->image, back_buffer, 0, 0, p->x, p->y, popup_width, popup_height);
        mark_changed(p->x, p->y, popup_width, popup_height);
    }
}

void erase_overlays() {
    for (Particle* p = particles; p; p = p->next)
        restore_rect(p->x / subpixels, p->y / subpixels, particle_size, particle_size);
    for (Popup* p = popups; p; p = p->next)
        restore_rect(p->x, p->y, popup_width, popup_height);
    erase_marker();
}

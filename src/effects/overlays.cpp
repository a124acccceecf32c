/*
 * Runs what floats over the settled playfield through each frame: marker line, particles and
 * popups, with the score panel and clock updated alongside. A frame must erase before it updates,
 * since erasing works from current positions and an update may free a particle or popup whose
 * picture is still in back_buffer.
 */
#include "effects/overlays.h"

#include "app/layers.h"
#include "app/system.h"
#include "effects/marker.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "game/state.h"
#include "panels/clock.h"
#include "panels/score_panel.h"

namespace {

// The square of particle_sprite each particle shows.
constexpr int particle_size = tile_size / 8;

}  // namespace

// clear_popups only drops the list head, so popups still held must go through free_overlays first.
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
    // Positions are in 1/200 pixel, so x = 1100 lands on pixel 5; erase_overlays has to divide the
    // same way to cover the same square.
    for (Particle* p = particles; p; p = p->next) {
        masked_blit(particle_sprite, back_buffer, 0, 0, p->x / 200, p->y / 200, particle_size,
                    particle_size);
        mark_changed(p->x / 200, p->y / 200, particle_size, particle_size);
    }
    for (Popup* p = popups; p; p = p->next) {
        masked_blit(p->image, back_buffer, 0, 0, p->x, p->y, popup_width, popup_height);
        mark_changed(p->x, p->y, popup_width, popup_height);
    }
}

void erase_overlays() {
    for (Particle* p = particles; p; p = p->next)
        restore_rect(p->x / 200, p->y / 200, particle_size, particle_size);
    for (Popup* p = popups; p; p = p->next)
        restore_rect(p->x, p->y, popup_width, popup_height);
    erase_marker();
}

// Particle bursts thrown by cleared blocks, in 1/subpixels pixel (state/state.h).
#pragma once

#include <allegro.h>

struct Particle {
    int x;   // 1/subpixels pixel
    int y;   // 1/subpixels pixel, growing downward
    int vx;  // 1/subpixels pixel per step
    int vy;  // 1/subpixels pixel per step, positive downward
    Particle* next;
};

extern Particle* particles;      // newest first; null when empty
extern BITMAP* particle_sprite;  // the disc every particle is drawn from

void spawn_particle(int x, int y);
void init_particles();
void update_particles();
// Every particle onto back_buffer, head to tail (the older of two lies on top), clipped.
void draw_particles();
// Restores every particle's square from field_layer.
void erase_particles();
void free_particles();

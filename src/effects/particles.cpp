#include "effects/particles.h"

#include <cstdlib>

#include "core/fatal_error.h"
#include "state/state.h"
#include "sys/test_seam.h"

Particle* particles = nullptr;
BITMAP* particle_sprite = nullptr;

namespace {

constexpr int gravity = 8;      // added to vy every step
constexpr int top_speed = 300;  // on each axis, either way: 1.5 pixels per step
constexpr int half_pixel = subpixels / 2;

}  // namespace

void spawn_particle(int x, int y) {
    Particle* p = static_cast<Particle*>(plat_malloc(sizeof(Particle)));
    if (!p)
        return;
    // Four draws in this order: start x, start y, then the two speeds.
    // The start lies 0 to tile_size / 2 pixels right of and below the cell's corner, in half
    // pixels.
    p->x = x * subpixels + (std::rand() % (tile_size + 1)) * half_pixel;
    p->y = y * subpixels + (std::rand() % (tile_size + 1)) * half_pixel;
    p->vx = top_speed - std::rand() % (2 * top_speed + 1);
    p->vy = top_speed - std::rand() % (2 * top_speed + 1);
    p->next = particles;
    particles = p;
}

void init_particles() {
    particles = nullptr;
    particle_sprite = create_required_bitmap(tile_size / 4, tile_size / 4, "particle");
    clear_to_color(particle_sprite, mask_color);
    circlefill(particle_sprite, tile_size / 8, tile_size / 8, tile_size / 8,
               makecol(255, 255, 255));
}

void update_particles() {
    Particle** link = &particles;
    while (*link) {
        Particle* p = *link;
        p->x += p->vx;
        p->y += p->vy;
        p->vy += gravity;
        if (p->y > floor_y * subpixels) {
            *link = p->next;
            plat_free(p);
        } else {
            link = &p->next;
        }
    }
}

void free_particles() {
    destroy_bitmap(particle_sprite);
    particle_sprite = nullptr;
    while (particles) {
        Particle* next = particles->next;
        plat_free(particles);
        particles = next;
    }
}

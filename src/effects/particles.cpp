#include "effects/particles.h"

#include <cstdlib>

#include "core/system.h"
#include "state/state.h"
#include "sys/test_seam.h"

Particle* particles = nullptr;
BITMAP* particle_sprite = nullptr;

namespace {

constexpr int gravity = 8;  // added to vy every step, in 1/200 pixel per step

}  // namespace

void spawn_particle(int x, int y) {
    Particle* p = static_cast<Particle*>(plat_malloc(sizeof(Particle)));
    if (!p)
        return;
    // Four draws in this order: start x, start y, then the two speeds.
    p->x = x * 200 + (std::rand() % (tile_size + 1)) * 100;
    p->y = y * 200 + (std::rand() % (tile_size + 1)) * 100;
    p->vx = 300 - std::rand() % 601;
    p->vy = 300 - std::rand() % 601;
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
        if (p->y > floor_y * 200) {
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

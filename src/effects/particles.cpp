#include "effects/particles.h"

#include <cstdlib>

#include "frame/layers.h"
#include "lifecycle/fatal_error.h"
#include "state/state.h"
#include "sys/os.h"

Particle* particles = nullptr;
BITMAP* particle_sprite = nullptr;

namespace {

constexpr int gravity = 8;      // added to vy every step
constexpr int top_speed = 300;  // on each axis, either way: 1.5 pixels per step
constexpr int half_pixel = subpixels / 2;

// The square of particle_sprite each particle shows: its top-left corner.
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

}  // namespace

void spawn_particle(int x, int y) {
    Particle* p = static_cast<Particle*>(os_malloc(sizeof(Particle)));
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
            os_free(p);
        } else {
            link = &p->next;
        }
    }
}

// A clear throws well over a thousand particles, so the masked copy of the square is done here,
// pixel by pixel and clipped to back_buffer, rather than by a masked_blit each; the pixels are
// the same.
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

void erase_particles() {
    for (Particle* p = particles; p; p = p->next)
        restore_rect(p->x / subpixels, p->y / subpixels, particle_size, particle_size);
}

void free_particles() {
    destroy_bitmap(particle_sprite);
    particle_sprite = nullptr;
    while (particles) {
        Particle* next = particles->next;
        os_free(particles);
        particles = next;
    }
}

#include "game/overlays.h"

#include <iterator>

#include "effects/marker.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "panels/clock.h"
#include "panels/score_panel.h"

namespace {

// What the pass does with one overlay; a hook it has none of is null.
struct Overlay {
    void (*init)();    // builds it for a game, once the layers hold the composed playfield
    void (*update)();  // one update step, on every step
    void (*draw)();    // onto back_buffer, in a drawn frame before the present
    void (*erase)();   // takes that drawing out again after the present
    void (*free)();    // at the end of the game
};

// Set-up, tear-down, updates and drawing go down the table; erasing goes up it, taking out what
// lies on top first. What is drawn later covers what was drawn earlier: the rolling counter, the
// marker, the particles, the popups on top. The order of set-up is the order in which a game's
// bitmaps are created. The updates touch nothing of each other's, and every erase restores from
// field_layer, so neither order changes a pixel.
constexpr Overlay overlays[] = {
    {init_score_panel, update_score_panel, draw_score_panel, nullptr, free_score_panel},
    {init_marker, update_marker, draw_marker, erase_marker, free_marker},
    {init_clock, update_clock_when_due, nullptr, nullptr, free_clock},
    {init_particles, update_particles, draw_particles, erase_particles, free_particles},
    {clear_popups, update_popups, draw_popups, erase_popups, free_popups},
};

template <typename Hook>
void run_down(Hook hook) {
    for (const Overlay& o : overlays)
        if (o.*hook)
            (o.*hook)();
}

}  // namespace

void init_overlays() {
    run_down(&Overlay::init);
}

void free_overlays() {
    run_down(&Overlay::free);
}

void update_overlays() {
    run_down(&Overlay::update);
}

void draw_overlays() {
    run_down(&Overlay::draw);
}

void erase_overlays() {
    for (int i = static_cast<int>(std::size(overlays)) - 1; i >= 0; --i)
        if (overlays[i].erase)
            overlays[i].erase();
}

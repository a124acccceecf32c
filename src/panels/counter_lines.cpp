#include "panels/counter_lines.h"

#include "frame/layers.h"
#include "frame/text.h"
#include "frame/timers.h"

namespace {

// The rectangle both lines stay inside.
constexpr int area_x = 1;
constexpr int area_y = 0;
constexpr int area_w = 200;
constexpr int area_h = 40;

}  // namespace

void draw_counter_lines() {
    // Raw pixel value 1: a near-black blue at 16 bits.
    print_text(back_buffer, 1, 32, 1, "FPS: %i", fps.load());
    print_text(back_buffer, 1, 12, 1, "RPS: %i", rps.load());
    mark_changed(area_x, area_y, area_w, area_h);
}

void erase_counter_lines() {
    restore_rect(area_x, area_y, area_w, area_h);
}

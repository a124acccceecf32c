#include "panels/score_panel.h"

#include "frame/layers.h"
#include "frame/text.h"
#include "lifecycle/fatal_error.h"
#include "state/state.h"

BITMAP* digit_glyphs[10] = {nullptr};
BITMAP* score_panel = nullptr;
int shown_score = 0;
int roll_target = 0;
int roll_frame = 0;

namespace {

constexpr int places = 8;  // places 7 and 8 roll left of the panel, out of sight
constexpr int roll_frames = 8;

// Left edge of place k (1 = units) on the panel.
int place_x(int k) {
    return ((6 - k) * tile_size) / 2;
}

void build_glyphs() {
    BITMAP* scratch = create_required_bitmap(8, 8, "digit scratch");
    for (int digit = 0; digit < 10; ++digit) {
        BITMAP* glyph = create_required_bitmap(tile_size / 2, tile_size, "digit glyph");
        clear_to_color(glyph, makecol(40, 40, 60));
        clear_to_color(scratch, makecol(200, 20, 20));
        print_text(scratch, 0, 0, 3, "%i", digit);
        stretch_blit(scratch, glyph, 0, 0, 8, 8, tile_size / 8, tile_size / 8, tile_size / 4,
                     (3 * tile_size) / 4);
        digit_glyphs[digit] = glyph;
    }
    destroy_bitmap(scratch);
}

// The settled panel becomes part of the playfield.
void settle_panel() {
    blit_to_layers(score_panel, score_panel_x, score_panel_y);
}

// The value one roll reaches from roll_target towards score: every differing place turns up
// by one, 9 wrapping to 0 without carry.
int next_roll_value() {
    int next = roll_target;
    int place_value = 1;
    int wanted = score;         // its digits from the units up
    int reached = roll_target;  // likewise
    for (int k = 1; k <= places; ++k) {
        if (wanted % 10 != reached % 10) {
            next += place_value;
            if (reached % 10 == 9)
                next -= 10 * place_value;
        }
        wanted /= 10;
        reached /= 10;
        place_value *= 10;
        if (wanted == reached)
            break;
    }
    return next;
}

// A frame of the roll from shown_score to roll_target: each turning place shows the new digit
// coming up under the old one.
void draw_roll_frame(int frame) {
    int old_digits = shown_score;  // from the units up
    int new_digits = roll_target;
    for (int k = 1; k <= places; ++k) {
        if (old_digits % 10 != new_digits % 10) {
            draw_sprite(score_panel, digit_glyphs[new_digits % 10], place_x(k),
                        ((roll_frames - frame) * tile_size) / roll_frames);
            draw_sprite(score_panel, digit_glyphs[old_digits % 10], place_x(k),
                        (-frame * tile_size) / roll_frames);
        }
        old_digits /= 10;
        new_digits /= 10;
        if (old_digits == new_digits)
            break;
    }
}

}  // namespace

void init_score_panel() {
    build_glyphs();
    score_panel = create_required_bitmap(panel_width, panel_height, "score panel");
    clear_to_color(score_panel, makecol(20, 20, 20));
    draw_sprite(score_panel, digit_glyphs[0], (5 * tile_size) / 2, 0);
    roll_frame = 0;
    shown_score = 0;
    roll_target = 0;
    settle_panel();
}

void update_score_panel() {
    if (roll_frame == 0) {
        if (score == roll_target)
            return;
        roll_target = next_roll_value();
        roll_frame = 1;
    } else {
        draw_roll_frame(roll_frame);
        roll_frame += 1;
    }
    if (roll_frame > roll_frames) {
        shown_score = roll_target;
        roll_frame = 0;
        settle_panel();
    }
}

void draw_score_panel() {
    if (roll_frame == 0)
        return;
    blit(score_panel, back_buffer, 0, 0, score_panel_x, score_panel_y, score_panel->w,
         score_panel->h);
    mark_changed(score_panel_x, score_panel_y, score_panel->w, score_panel->h);
}

void free_score_panel() {
    for (BITMAP*& glyph : digit_glyphs) {
        destroy_bitmap(glyph);
        glyph = nullptr;
    }
    destroy_bitmap(score_panel);
    score_panel = nullptr;
}

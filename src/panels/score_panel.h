// The rolling score counter on the upper side panel.
#pragma once

#include <allegro.h>

#include "state/state.h"

// Where the panel stands on the screen.
constexpr int score_panel_x = 15 * tile_size + board_left;
constexpr int score_panel_y = 9 * tile_size;

extern BITMAP* digit_glyphs[10];  // the glyph of each digit, 16x32
extern BITMAP* score_panel;       // the counter, 96x32
extern int shown_score;           // the value shown at rest; during a roll, the value it leaves
extern int roll_target;           // the value the current roll reaches
extern int roll_frame;            // 0 at rest; 1..8 the frame the next update draws

void init_score_panel();
void update_score_panel();
// While a roll runs, the whole panel onto back_buffer; at rest nothing, since the settled panel
// stands in back_buffer and field_layer already. The panel's own frames overwrite it whole, so
// it has nothing to erase.
void draw_score_panel();
void free_score_panel();

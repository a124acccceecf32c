// The rolling score counter on the upper side panel.
#pragma once

#include <allegro.h>

#include "state/state.h"

extern BITMAP* digit_glyphs[10];  // the glyph of each digit, half a tile wide, a tile tall
extern BITMAP* score_panel;       // the counter, the panel's size
extern int shown_score;           // the value shown at rest; during a roll, the value it leaves
extern int roll_target;           // the value the current roll reaches
extern int roll_frame;            // 0 at rest; from 1, the frame the next update draws

void init_score_panel();
void update_score_panel();
// While a roll runs, the whole panel onto back_buffer; at rest nothing, since the settled panel
// stands in back_buffer and field_layer already. The panel's own frames overwrite it whole, so
// it has nothing to erase.
void draw_score_panel();
void free_score_panel();

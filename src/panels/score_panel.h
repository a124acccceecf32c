// The rolling score counter on the upper side panel.
#pragma once

#include <allegro.h>

extern BITMAP* digit_glyphs[10];  // the glyph of each digit, 16x32
extern BITMAP* score_panel;       // the counter, 96x32
extern int shown_score;           // the value shown at rest; during a roll, the value it leaves
extern int roll_target;           // the value the current roll reaches
extern int roll_frame;            // 0 at rest; 1..8 the frame the next update draws

void init_score_panel();
void update_score_panel();
void free_score_panel();

// The FPS and RPS lines in the top-left corner: what a paced loop's frame shows of fps and rps.
#pragma once

// The FPS line (y 32) and then the RPS line (y 12), in raw colour 1, onto back_buffer.
void draw_counter_lines();
// Restores the rectangle the two lines live in, after the present of a frame that drew them.
void erase_counter_lines();

// The board of a clear of all 182 cells, for the benchmarks.
#pragma once

// Colour 1 in every cell but the top three of column 7, drawn into field_layer and
// back_buffer, and a first piece of three 1s: it lands on column 7 and the whole board bursts.
void set_up_full_board();

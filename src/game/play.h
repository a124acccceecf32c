// One whole game: set-up, one cycle per piece, and the end.
#pragma once

void play_game();

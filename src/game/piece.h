// The falling piece under the player's control.
#pragma once

// Lets the piece fall until it lands (landing_column = its column) or the player quits (0).
void drop_piece();

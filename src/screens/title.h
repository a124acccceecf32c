// The title screen with its live test of the weighted colour draw.
#pragma once

extern int test_weights[5];  // weights of indices 1..4: a copy of the game's
extern int test_counts[6];   // draws of each index; 0 and 5 are never drawn
extern int test_total;       // sum of the weights
extern int test_samples;     // draws since the title opened

// What the key that ended the title screen chose.
enum class TitleChoice {
    quit,  // Escape, or a stop request: the program ends
    play,  // any other key: a game starts
};

TitleChoice title_screen();

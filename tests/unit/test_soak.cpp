// The soak: a seeded bot plays whole games on the virtual clock, holding keys as a person holds
// them, and checks the rules of the board after every landing and every clear, and the frame at
// the start of every step. The suite plays a few games; CHROMAFALL_SOAK_GAMES=1000 plays more.

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "frame/layers.h"
#include "frame/timers.h"
#include "game/play.h"
#include "panels/score_panel.h"
#include "state/state.h"
#include "support/harness.h"

namespace {

int setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// What is wrong with the board, or "" when it keeps its rules.
std::string board_fault() {
    if (heights[0] != 0 || heights[column_count + 1] != 0)
        return "a wall is not 0";
    for (int n = 0; n <= cell_count; ++n) {
        if (board[n] < 0 || board[n] > 4)
            return "cell " + std::to_string(n) + " holds " + std::to_string(board[n]);
        if (marked[n] != 0)
            return "cell " + std::to_string(n) + " is still marked";
    }
    if (board[0] != 0)
        return "cell 0 holds a block";
    for (int c = 1; c <= column_count; ++c) {
        if (heights[c] < 0 || heights[c] > column_cells)
            return "column " + std::to_string(c) + " is " + std::to_string(heights[c]) + " high";
        for (int level = 1; level <= column_cells; ++level) {
            const bool filled = board[cell_at(c, level)] != 0;
            if (filled != (level <= heights[c]))
                return "column " + std::to_string(c) + " of height " + std::to_string(heights[c]) +
                       (filled ? " holds a block" : " has a hole") + " at level " +
                       std::to_string(level);
        }
    }
    if (check_count < 0 || check_count > cell_count)
        return "check_count is " + std::to_string(check_count);
    for (int i = 1; i <= check_count; ++i)
        if (check_cells[i] < 1 || check_cells[i] > cell_count || board[check_cells[i]] == 0)
            return "listed cell " + std::to_string(check_cells[i]) + " holds no block";
    return "";
}

int blocks_on_board() {
    int n = 0;
    for (int c = 1; c <= column_count; ++c)
        n += heights[c];
    return n;
}

// Whether back_buffer shows field_layer, row by row. A score panel in mid-roll is the one
// overlay that stays in back_buffer between frames: each drawn frame copies it afresh, and its
// last frame goes into both layers.
bool frame_is_settled_picture() {
    const int bytes = back_buffer->w * 2;
    const int panel_from = score_panel_x * 2, panel_to = (score_panel_x + score_panel->w) * 2;
    for (int y = 0; y < back_buffer->h; ++y) {
        const auto* frame = static_cast<const unsigned char*>(back_buffer->line[y]);
        const auto* settled = static_cast<const unsigned char*>(field_layer->line[y]);
        const bool rolling =
            roll_frame != 0 && y >= score_panel_y && y < score_panel_y + score_panel->h;
        if (!rolling) {
            if (std::memcmp(frame, settled, bytes) != 0)
                return false;
        } else if (std::memcmp(frame, settled, panel_from) != 0 ||
                   std::memcmp(frame + panel_to, settled + panel_to, bytes - panel_to) != 0) {
            return false;
        }
    }
    return true;
}

// A key held for a while, then let go for a while.
struct HeldKey {
    int key_code;
    int press_one_in;       // chance per step of a press while released
    int shortest, longest;  // steps a press lasts
    int steps_left = 0;
};

struct Figures {
    int games = 0, overflows = 0, escapes = 0;
    long long landings = 0, clears = 0, steps = 0;
    int longest_chain = 0, highest_score = 0;
};

class Bot {
   public:
    explicit Bot(unsigned seed) : random_(seed) {}

    // One whole game; `fault` is the first rule broken, if any.
    void play(Figures& figures, std::string& fault) {
        for (HeldKey& k : keys_)
            k.steps_left = 0;
        for (int k = 0; k < KEY_MAX; ++k)
            key[k] = 0;
        // A game in eight is left on Escape, held from a step within its first 1,500.
        escape_at_ = random_() % 8 == 0 ? int(1 + random_() % 1500) : -1;
        int polls = 0, score_before = 0, blocks_before = 0;
        auto fail = [&](const std::string& what) {
            if (fault.empty())
                fault = "game " + std::to_string(figures.games + 1) + ", step " +
                        std::to_string(polls) + ": " + what;
        };
        auto check_frame = [&](const char* when) {
            if (!frame_is_settled_picture())
                fail(std::string("the frame differs from the settled picture ") + when);
        };

        test_platform::set_poll_hook([&] {
            polls += 1;
            figures.steps += 1;
            check_frame("as a step of the fall starts");
            if (check_count != 0)
                fail("cells are listed while a piece falls");
            hold_keys(polls);
        });
        int last_step = -1;
        test_platform::set_rest_hook([&] {
            if (frames_run == last_step)
                return;
            last_step = frames_run;
            check_frame("as a step ends");
            if (random_() % 100 == 0)
                ticks += 1 + int(random_() % 4);  // a late step: frames are left undrawn
        });
        test_platform::set_settled_hook([&] {
            const std::string broken = board_fault();
            if (!broken.empty())
                fail(broken);
            if (score < score_before)
                fail("the score fell from " + std::to_string(score_before) + " to " +
                     std::to_string(score));
            const int blocks = blocks_on_board();
            if (blocks > blocks_before) {
                figures.landings += 1;
            } else if (blocks < blocks_before) {
                figures.clears += 1;
                if (chain > figures.longest_chain)
                    figures.longest_chain = chain;
            }
            blocks_before = blocks;
            score_before = score;
        });

        ticks = int(random_() % 100000);  // the game's seed
        play_game();

        figures.games += 1;
        if (landing_column == 0)
            figures.escapes += 1;
        else
            figures.overflows += 1;
        if (score > figures.highest_score)
            figures.highest_score = score;
        if (clean_layer || burst_sprite)
            fail("the game's bitmaps outlive it");
        if (test_platform::live_blocks != 0)
            fail(std::to_string(test_platform::live_blocks) + " popups or particles outlive it");
        test_platform::reset();
    }

   private:
    void hold_keys(int poll) {
        for (HeldKey& k : keys_) {
            if (k.steps_left > 0) {
                k.steps_left -= 1;
            } else if (random_() % k.press_one_in == 0) {
                k.steps_left = k.shortest + int(random_() % (k.longest - k.shortest + 1));
            }
            key[k.key_code] = k.steps_left > 0 ? -1 : 0;
        }
        key[KEY_ESC] = escape_at_ >= 0 && poll >= escape_at_ ? -1 : 0;
    }

    std::mt19937 random_;
    int escape_at_ = -1;
    HeldKey keys_[4] = {
        {KEY_LEFT, 25, 1, 24},
        {KEY_RIGHT, 25, 1, 24},
        {KEY_UP, 30, 1, 20},
        {KEY_DOWN, 12, 5, 90},
    };
};

class Soak : public Headless {};

TEST_F(Soak, GamesKeepTheRulesOfTheBoard) {
    const int games = setting("CHROMAFALL_SOAK_GAMES", 40);
    Bot bot(static_cast<unsigned>(setting("CHROMAFALL_SOAK_SEED", 1)));
    Figures figures;
    std::string fault;
    for (int g = 0; g < games && fault.empty(); ++g)
        bot.play(figures, fault);
    EXPECT_EQ(fault, "");
    std::printf(
        "soak: %d games (%d overflowed, %d ended on Escape), %lld landings, %lld clears, %lld "
        "falling steps, longest chain %d, highest score %d\n",
        figures.games, figures.overflows, figures.escapes, figures.landings, figures.clears,
        figures.steps, figures.longest_chain, figures.highest_score);
    EXPECT_EQ(figures.games, games);
    EXPECT_GT(figures.landings, games);
    EXPECT_GT(figures.clears, 0);
}

}  // namespace

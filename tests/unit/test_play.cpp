// A whole game: the set-up and its layers, landing and overflow, a chain, the preview, the end,
// the set-up's failures, and replays of one seed and key script.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/game_data.h"
#include "game/play.h"
#include "lifecycle/stop.h"
#include "panels/score_panel.h"
#include "screens/title.h"
#include "test_game_world.h"

namespace {

using game_test::block_at;
using game_test::hold_keys;
using game_test::Rows;

// The pieces of both panel frames, as they stand around the insides at y 288 and 416.
struct FramePiece {
    int object, x, y;
};
std::vector<FramePiece> frame_pieces() {
    std::vector<FramePiece> out;
    for (int top : {288, 416}) {
        for (int x : {512, 544, 576}) {
            out.push_back({obj_edge_across, x, top - 16});
            out.push_back({obj_edge_across, x, top + 32});
        }
        out.push_back({obj_edge_down, 496, top});
        out.push_back({obj_corner_bottom_left, 496, top + 32});
        out.push_back({obj_corner_top_left, 496, top - 16});
        out.push_back({obj_edge_down, 608, top});
        out.push_back({obj_corner_bottom_right, 608, top + 32});
        out.push_back({obj_corner_top_right, 608, top - 16});
    }
    return out;
}

int black_pixels_missing(BITMAP* bmp) {
    int n = 0;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x)
            n += getpixel(bmp, x, y) != makecol(0, 0, 0);
    return n;
}

class PlayGame : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        clear_to_color(screen, makecol(10, 200, 30));  // the last title frame
    }

    // Plays one game. `set_up` runs at the set-up's own keyboard poll, when everything is
    // ready and the first piece has not moved; `keys(poll)` chooses the keys at every later
    // poll (poll 2 is the first piece's first step).
    static void play(const std::function<void()>& set_up,
                     const std::function<std::string(int)>& keys) {
        game_test::script_keys([&](int poll) {
            if (poll == 1) {
                set_up();
                return;
            }
            hold_keys(keys(poll));
        });
        play_game();
    }

    // A column of colours from the bottom up, as a picture.
    static Rows column(int c, const std::vector<int>& bottom_up) {
        Rows rows;
        for (auto it = bottom_up.rbegin(); it != bottom_up.rend(); ++it)
            rows.push_back(std::string(c - 1, '.') + static_cast<char>('0' + *it));
        return rows;
    }

    // The chain of three clears below: [1, 2, 1] dropped into column 7 of this board.
    static void set_up_chain() {
        game_test::put_blocks({".......3", ".......33", ".....2123"});
        set_piece({1, 2, 1});
        landing_column = -1;
    }

    static void set_piece(const std::vector<int>& colours) {
        piece_length = static_cast<int>(colours.size());
        for (int i = 1; i <= piece_length; ++i)
            piece[i] = colours[i - 1];
    }
};

TEST_F(PlayGame, SetUpLeavesTheLayersTheGameReliesOn) {
    ticks = 1234;
    test_platform::push_key(0x1e61);
    set_text_mode(5);
    std::vector<int> first, preview;
    play(
        [&] {
            EXPECT_EQ(ticks, 0);
            EXPECT_EQ(test_platform::waiting_keys(), 0) << "the keyboard buffer is emptied";
            EXPECT_EQ(_textmode, -1) << "text is drawn without a background";
            first.assign(piece + 1, piece + 1 + piece_length);
            preview.assign(next_piece + 1, next_piece + 1 + next_length);

            EXPECT_TRUE(same_pixels(back_buffer, field_layer));
            // The clean layer is the field without the preview and the two panels.
            auto covered = [](int x, int y) {
                const bool preview_column = x >= 512 && x < 544 && y >= 32 && y < 32 + 7 * 32;
                const bool panels = x >= 512 && x < 608 && (y / 32 == 9 || y / 32 == 13);
                return preview_column || panels;
            };
            int differing = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    if (!covered(x, y))
                        differing += getpixel(clean_layer, x, y) != getpixel(field_layer, x, y);
            EXPECT_EQ(differing, 0);
            for (int i = 1; i <= 7; ++i) {
                if (i <= next_length) {
                    EXPECT_TRUE(block_at(field_layer, 512, 32 * i, next_piece[i])) << i;
                } else {
                    EXPECT_TRUE(game_test::bare_at(field_layer, clean_layer, 512, 32 * i)) << i;
                }
            }
            // The panels at rest: the score's 0 and the clock's start picture.
            EXPECT_TRUE(game_test::picture_at(field_layer, score_panel, 512, 288));
            EXPECT_TRUE(game_test::picture_at(field_layer, data_bitmap(obj_clock_start), 512, 416));
            // The frames, the board well and the background under everything.
            for (const FramePiece& f : frame_pieces())
                EXPECT_TRUE(game_test::sprite_at(clean_layer, data_rle(f.object), f.x, f.y))
                    << "object " << f.object << " at " << f.x << ", " << f.y;
            EXPECT_TRUE(game_test::sprite_at(clean_layer, data_rle(obj_board_well), 0, 0, 396));
            BITMAP* tile = data_bitmap(obj_background_tile);
            int background_wrong = 0;
            for (int y = 100; y < 250; ++y)
                for (int x = 460; x < 496; ++x) {
                    int p = getpixel(tile, x % tile->w, y % tile->h);
                    if (p == makecol(255, 0, 255))
                        p = makecol(100, 100, 100);
                    background_wrong += getpixel(clean_layer, x, y) != p;
                }
            EXPECT_EQ(background_wrong, 0);
            // The burst: red, yellow and white discs, transparent corners.
            EXPECT_EQ(pixel_rgb(burst_sprite, 0, 0), colour_rgb(makecol(255, 0, 255)));
            EXPECT_EQ(pixel_rgb(burst_sprite, 16, 16), (Rgb{255, 255, 255}));
            EXPECT_EQ(pixel_rgb(burst_sprite, 26, 16), colour_rgb(makecol(255, 255, 0)));
            EXPECT_EQ(pixel_rgb(burst_sprite, 30, 16), colour_rgb(makecol(255, 0, 0)));
            // Nothing is shown before the first step.
            EXPECT_EQ(getpixel(screen, 320, 240), makecol(10, 200, 30));
            key[KEY_ESC] = -1;
        },
        [](int) { return "E"; });

    // The first piece and the preview are the first two columns drawn from the seed.
    std::srand(1234);
    int a[8], b[8], la = 0, lb = 0;
    generate_piece(a, la);
    generate_piece(b, lb);
    EXPECT_EQ(first, std::vector<int>(a + 1, a + 1 + la));
    EXPECT_EQ(preview, std::vector<int>(b + 1, b + 1 + lb));
    // The end: a black screen, and the game's own bitmaps gone.
    EXPECT_EQ(black_pixels_missing(screen), 0);
    EXPECT_EQ(clean_layer, nullptr);
    EXPECT_EQ(burst_sprite, nullptr);
    EXPECT_EQ(test_platform::poll_calls, 1);
}

struct OverflowCase {
    const char* name;
    int length;  // of the piece dropped on a column of 8
    bool placed;
};

void PrintTo(const OverflowCase& c, std::ostream* out) {
    *out << c.name;
}

class Overflow : public PlayGame, public ::testing::WithParamInterface<OverflowCase> {};

// Column 7 holds 8 blocks. A piece of 6 fills it to 14 and the game goes on until the next
// piece cannot land; a piece of 7 ends the game at once, writing nothing.
TEST_P(Overflow, AColumnTakesAPieceUpToFourteenBlocks) {
    const OverflowCase& c = GetParam();
    const std::vector<int> stack = {1, 2, 1, 2, 1, 2, 1, 2};
    std::vector<int> dropped;
    for (int i = 0; i < c.length; ++i)
        dropped.push_back(3 + i % 2);
    BITMAP* before = create_bitmap(640, 480);
    play(
        [&] {
            game_test::put_blocks(column(7, stack));
            set_piece(dropped);
            blit(field_layer, before, 0, 0, 0, 0, 640, 480);
        },
        [](int poll) {
            if (poll == 5)
                test_platform::push_key(0x1e61);
            return "D";
        });

    EXPECT_EQ(score, 0);
    EXPECT_EQ(test_platform::waiting_keys(), 0) << "the keyboard buffer is emptied at the end";
    EXPECT_EQ(black_pixels_missing(screen), 0);
    std::vector<int> expected = stack;
    if (c.placed)
        for (int i = c.length; i >= 1; --i)
            expected.push_back(dropped[i - 1]);
    EXPECT_EQ(heights[7], static_cast<int>(expected.size()));
    for (int level = 1; level <= 14; ++level) {
        const int n = cell_at(7, level);
        const int colour = level <= static_cast<int>(expected.size()) ? expected[level - 1] : 0;
        EXPECT_EQ(board[n], colour) << "level " << level;
        if (colour) {
            EXPECT_TRUE(block_at(field_layer, cell_x(n), cell_y(n), colour)) << "level " << level;
        }
    }
    if (!c.placed) {
        EXPECT_TRUE(same_pixels(field_layer, before, 224, 0, 32, 448));
    }
    destroy_bitmap(before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Overflow,
                         ::testing::Values(OverflowCase{"six_fit", 6, true},
                                           OverflowCase{"seven_overflow", 7, false}),
                         game_test::CaseName());

// Landing [1, 2, 1] on column 7 sets off three clears:
//   1: the piece's bottom 1 with the 1 under it (2 blocks x 1 point x 1);
//   2: the fallen 2 with the 2s beside it (3 x 8 x 2);
//   3: the 3s of column 8, fallen onto column 9's (4 x 1 x 3).
TEST_F(PlayGame, ALandingSetsOffAChainOfThreeClears) {
    int blocks_during = 0;
    play(set_up_chain, [&](int) {
        if (landing_column != 7)
            return std::string("D");
        blocks_during = test_platform::live_blocks;  // the next piece's first step
        return std::string("E");
    });
    EXPECT_EQ(score, 62);
    EXPECT_EQ(chain, 4);
    EXPECT_EQ(max_height, 1);
    EXPECT_EQ(game_test::board_rows(14), game_test::whole_board({"......1"}));
    EXPECT_GT(blocks_during, 0) << "the clears left popups and particles behind";
    EXPECT_EQ(test_platform::live_blocks, 0) << "the end of the game frees them";
}

// The landing of the chain above, with something coming during the wait of one step of its
// resolution: step 1 is the first step of the first clear's growing bursts.
struct Resolution {
    int steps = 0;                // paced steps from the landing to the next piece
    int polls_after_landing = 0;  // steps of the next piece
    int score = 0;
    int chain = 0;
    Rows board;
};

class LandingResolves : public PlayGame {
   protected:
    Resolution resolve(int at_step, const std::function<void()>& comes) {
        test_platform::reset();
        hold_keys("");
        Resolution r;
        game_test::watch_steps([&](int) {
            if (landing_column != 7 || r.polls_after_landing > 0)
                return;
            r.steps += 1;
            if (r.steps == at_step)
                comes();
        });
        play(set_up_chain, [&](int) {
            if (landing_column != 7)
                return "D";
            r.polls_after_landing += 1;
            return "E";
        });
        r.score = score;
        r.chain = chain;
        r.board = game_test::board_rows(14);
        // Whatever ended it, the game ended whole.
        EXPECT_EQ(clean_layer, nullptr);
        EXPECT_EQ(burst_sprite, nullptr);
        EXPECT_EQ(test_platform::live_blocks, 0);
        EXPECT_EQ(black_pixels_missing(screen), 0);
        return r;
    }

    static bool any_marked() {
        for (int n = 1; n <= cell_count; ++n)
            if (marked[n])
                return true;
        return false;
    }
};

// An Escape press (in the key buffer only, never seen held) during the bursts or the fall of
// blocks lets the landing's three clears finish, then ends the game before the next piece moves.
TEST_F(LandingResolves, EscapeEndsTheGameOnceTheClearsAreDone) {
    const Resolution whole = resolve(0, [] {});
    ASSERT_EQ(whole.polls_after_landing, 1);
    ASSERT_EQ(whole.score, 62);
    struct Case {
        const char* when;
        int step;
        bool bursts;  // marks stand during the bursts, not during the fall of blocks
    };
    const Case cases[] = {
        {"growing bursts of the first clear", 5, true},
        {"shrinking bursts of the first clear", 20, true},
        {"fall of the first clear", 31, false},
        {"bursts of the second clear", 45, true},
        {"the last step of the landing", whole.steps, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        bool phase_right = false;
        const Resolution r = resolve(c.step, [&] {
            phase_right = any_marked() == c.bursts;
            test_platform::push_key(escape_key);
        });
        EXPECT_TRUE(phase_right);
        EXPECT_EQ(r.steps, whole.steps);
        EXPECT_EQ(r.polls_after_landing, 0);
        EXPECT_EQ(r.score, 62);
        EXPECT_EQ(r.chain, 4);
        EXPECT_EQ(r.board, whole.board);
    }
}

// A stop request (the close button, a signal) cuts the animation short: the clear under way
// still removes and settles its blocks, and the game ends at once with a whole board.
TEST_F(LandingResolves, AStopRequestEndsTheGameAtOnce) {
    const Rows after_first_clear = game_test::whole_board({".......3", "......133", ".....2223"});
    for (int step : {5, 20, 31}) {
        SCOPED_TRACE(step);
        stop_request = StopReason::none;
        const Resolution r = resolve(step, [] { request_stop(StopReason::stop); });
        EXPECT_EQ(r.steps, step);
        EXPECT_EQ(r.polls_after_landing, 0);
        EXPECT_EQ(r.score, 2);
        EXPECT_EQ(r.board, after_first_clear);
        for (int n = 1; n <= cell_count; ++n)
            ASSERT_EQ(marked[n], 0) << n;
    }
}

// A game after one stopped in the middle of a chain starts with no cells listed for a check:
// the first piece falls onto a board with nothing left to resolve.
TEST_F(LandingResolves, TheNextGameStartsWithNothingLeftOfTheStoppedLanding) {
    resolve(31, [] { request_stop(StopReason::stop); });
    ASSERT_NE(check_count, 0) << "the stop came while cells were still listed";
    stop_request = StopReason::none;
    int listed = -1;
    play(
        [&] {
            listed = check_count;
            key[KEY_ESC] = -1;
        },
        [](int) { return "E"; });
    EXPECT_EQ(listed, 0);
}

// After a landing the preview becomes the piece and a new one is drawn; a shorter new preview
// leaves nothing of the old one below it.
TEST_F(PlayGame, ThePreviewBecomesTheNextPiece) {
    ticks = 5;
    std::vector<int> next, drawn_ok, promoted;
    play(
        [] {
            set_piece({3, 4, 3});
            next_length = 7;
            for (int i = 1; i <= 7; ++i) {
                next_piece[i] = 2;
                draw_rle_sprite(field_layer, block_sprite(2), 512, 32 * i);
            }
            landing_column = -1;
        },
        [&](int) {
            if (landing_column != 7)
                return "D";
            promoted.assign(piece + 1, piece + 1 + piece_length);
            for (int i = 1; i <= 7; ++i)
                drawn_ok.push_back(i <= next_length
                                       ? block_at(field_layer, 512, 32 * i, next_piece[i])
                                       : game_test::bare_at(field_layer, clean_layer, 512, 32 * i));
            next.push_back(next_length);
            EXPECT_TRUE(same_pixels(back_buffer, field_layer, 512, 32, 32, 224));
            return "E";
        });
    EXPECT_EQ(promoted, std::vector<int>(7, 2));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_LT(next[0], 7) << "the seed is chosen for a shorter preview";
    EXPECT_EQ(drawn_ok, std::vector<int>(7, 1));
}

// Either bitmap of the set-up that cannot be created ends the program with a message.
TEST_F(PlayGame, SetUpWithoutItsBitmapsExitsWithAMessage) {
    EXPECT_EXIT(
        {
            test_platform::fail_bitmap_at(1);
            play_game();
        },
        ::testing::ExitedWithCode(1), "cannot create the burst sprite bitmap");
    EXPECT_EXIT(
        {
            test_platform::fail_bitmap_at(2);
            play_game();
        },
        ::testing::ExitedWithCode(1), "cannot create the clean layer bitmap");
}

// Everything a replay is compared on.
struct Replay {
    std::vector<std::uint64_t> frames;  // a hash of the screen after every drawn step
    std::vector<int> board;
    int score = 0;
    int drawn = 0;
};

std::uint64_t screen_hash() {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < screen->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint64_t*>(screen->line[y]);
        for (int i = 0; i < screen->w * 2 / 8; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

// One game from tick count 77 under a scripted player who holds Down and now and then slides
// or cycles the piece, until a column overflows or, at the latest, 3000 polls have passed.
Replay replay_game() {
    Replay r;
    test_platform::reset();
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 0;
    ticks = 77;
    frames_drawn = 0;
    frames_run = 0;
    unsigned seed = 12345;
    game_test::script_keys([&](int poll) {
        seed = seed * 1103515245u + 12345u;
        const unsigned roll = (seed >> 16) % 32;
        std::string held = "D";
        if (roll < 2)
            held += "L";
        else if (roll < 4)
            held += "R";
        else if (roll < 8)
            held += "U";
        if (poll >= 3000)
            held += "E";
        hold_keys(held);
    });
    int last_drawn = 0;
    test_platform::set_rest_hook([&] {
        if (frames_drawn == last_drawn)
            return;
        last_drawn = frames_drawn;
        r.frames.push_back(screen_hash());
    });
    play_game();
    r.board.assign(board, board + cell_count + 1);
    r.score = score;
    r.drawn = frames_drawn;
    return r;
}

TEST_F(PlayGame, TheSameSeedAndKeysReplayTheSameGame) {
    const Replay one = replay_game();
    const Replay two = replay_game();
    EXPECT_GT(one.score, 0) << "the replay should clear something";
    EXPECT_GT(one.frames.size(), 500u);
    EXPECT_EQ(one.frames, two.frames);
    EXPECT_EQ(one.board, two.board);
    EXPECT_EQ(one.score, two.score);
    EXPECT_EQ(one.drawn, two.drawn);
}

// A game ended by Escape leaves the presses that came after that Escape to the title, in order,
// where the system follows the order of the key events: the game is slow to look, and finds
// them all waiting with the Escape that ends it. Up to that Escape the presses are the game's.
// Without that order the title starts from an empty buffer and waits for a key.
TEST_F(PlayGame, ThePressesAfterTheEscapeThatEndsTheGameAreTheTitles) {
    struct Case {
        const char* what;
        bool in_order;
        bool
            escape_held;  // seen held as the first piece is about to move, else in the buffer alone
        std::vector<int> pressed;
        std::optional<TitleChoice> title;  // nothing: the title waits for a key
    };
    const Case cases[] = {
        {"Escape tapped twice", true, false, {escape_key, escape_key}, TitleChoice::quit},
        {"Escape held, then again", true, true, {escape_key, escape_key}, TitleChoice::quit},
        {"a key, Escape, Space", true, false, {a_key, escape_key, space_key}, TitleChoice::play},
        {"a key, then Escape held", true, true, {a_key, escape_key}, std::nullopt},
        {"Escape tapped twice, no order", false, false, {escape_key, escape_key}, std::nullopt},
        {"Escape held, then again, no order", false, true, {escape_key, escape_key}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_platform::reset();
        test_platform::key_order = c.in_order;
        hold_keys("");
        const auto press = [&] {
            for (int k : c.pressed)
                test_platform::push_key(k);
            hold_keys(c.escape_held ? "E" : "");
        };
        // Held: pressed by the set-up's own poll, before the loop of the first piece looks at
        // key[]; tapped: during the wait of the first piece's first step.
        play(
            [&] {
                if (c.escape_held)
                    press();
            },
            [&](int poll) {
                if (poll == 2 && !c.escape_held)
                    press();
                return std::string(c.escape_held ? "E" : "");
            });
        EXPECT_EQ(landing_column, 0) << "the game ended on Escape";
        test_platform::set_poll_hook(nullptr);  // the game's script ends with the game
        // A key of its own comes once the title has looked long enough to have read any left.
        bool came_late = false;
        int looks = 0;
        test_platform::set_keypressed_hook([&] {
            if (++looks == 20 && test_platform::waiting_keys() == 0) {
                came_late = true;
                test_platform::push_key(space_key);
            }
        });
        const TitleChoice title = title_screen();
        EXPECT_EQ(came_late, !c.title.has_value());
        EXPECT_EQ(title, c.title.value_or(TitleChoice::play));
        hold_keys("");
    }
}

// An untouched game drops every piece into the middle column until it overflows, after a time
// that its pieces decide: long pieces that clear nothing fill the column before 9.5 s. An Escape
// pressed 9.5 s into such a game comes after the overflow, on the title, and ends the program;
// in a game still running it ends the game alone, and the title waits for a key.
TEST_F(PlayGame, AnEscapeAfterAnUntouchedGameOverflowedMeetsTheTitle) {
    constexpr long long escape_ms = 9500;
    struct Untouched {
        int seed;
        long long length_ms;
    };
    const auto untouched = [](int seed) {
        test_platform::reset();
        ticks = seed;
        play_game();
        return Untouched{seed, test_platform::virtual_ms};
    };
    Untouched short_game{-1, 0}, long_game{-1, 0};
    for (int seed = 0; seed < 200 && (short_game.seed < 0 || long_game.seed < 0); ++seed) {
        const Untouched game = untouched(seed);
        ASSERT_NE(landing_column, 0) << "an untouched game ends by overflow";
        (game.length_ms < escape_ms ? short_game : long_game) = game;
    }
    ASSERT_GE(short_game.seed, 0) << "no untouched game overflows before 9.5 s";
    ASSERT_GE(long_game.seed, 0) << "every untouched game overflows before 9.5 s";

    struct Case {
        Untouched game;
        bool game_ended_by_escape;
        TitleChoice title;
    };
    const Case cases[] = {
        {short_game, false, TitleChoice::quit},
        {long_game, true, TitleChoice::play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.game.seed) + ", an untouched game of " +
                     std::to_string(c.game.length_ms) + " ms");
        test_platform::reset();
        ticks = c.game.seed;
        // The press, 9.5 s in: wherever the program then is, the Escape enters the buffer.
        bool pressed = false;
        const auto press_when_due = [&] {
            if (!pressed && test_platform::virtual_ms >= escape_ms) {
                pressed = true;
                test_platform::push_key(escape_key);
            }
        };
        test_platform::set_rest_hook(press_when_due);
        play_game();
        EXPECT_EQ(landing_column == 0 || test_platform::virtual_ms < c.game.length_ms,
                  c.game_ended_by_escape);
        // The title's loop does not rest, so its time stands still: the press, or another key
        // to play on when the game spent it, comes on its third look at the keys (the first is
        // the flush as it opens).
        int looks = 0;
        test_platform::set_keypressed_hook([&] {
            if (++looks != 3)
                return;
            if (pressed) {
                test_platform::push_key(space_key);
            } else {
                test_platform::virtual_ms = escape_ms;
                press_when_due();
            }
        });
        EXPECT_EQ(title_screen(), c.title);
    }
}

}  // namespace

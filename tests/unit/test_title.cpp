// The title screen: its pictures, the live colour-draw test and the key that ends it.
#include <map>
#include <string>
#include <vector>

#include "data/game_data.h"
#include "frame/layers.h"
#include "frame/text.h"
#include "lifecycle/stop.h"
#include "screens/title.h"
#include "support/harness.h"
#include "test_game_world.h"

namespace {

class TitleTest : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        set_text_mode(0);  // Allegro's default before any game
    }
    void TearDown() override {
        set_text_mode(0);
        Headless::TearDown();
    }

    // The keys in `keys` arrive on the n-th look at the keyboard buffer (the first look is the
    // flush as the title opens, the second the test before the first pass).
    void keys_arrive_on_look(int n, std::initializer_list<int> keys) {
        std::vector<int> pending(keys);
        looks = 0;
        test_platform::set_keypressed_hook([this, n, pending] {
            looks += 1;
            if (looks == n)
                for (int k : pending)
                    test_platform::push_key(k);
        });
    }

    // Whether test line i on the screen reads `text`, in pale blue over the frame's green.
    bool line_reads(int i, const std::string& text) {
        BITMAP* expected = create_bitmap(200, 8);
        clear_to_color(expected, makecol(12, 25, 0));
        print_text(expected, 0, 0, makecol(200, 200, 255), "%s", text.c_str());
        BITMAP* shown = create_bitmap(200, 8);
        blit(screen, shown, 100, 32 + 15 * i, 0, 0, 200, 8);
        bool same = same_pixels(expected, shown);
        destroy_bitmap(expected);
        destroy_bitmap(shown);
        return same;
    }

    int looks = 0;
};

// What happens after the n-th pass of the test: a key goes up, or presses enter the buffer (a
// repeat of a held key is a press like any other).
struct Happening {
    int release;               // scancode that goes up, 0 for none
    std::vector<int> presses;  // readkey() values that enter the buffer, in order
    // Scancode the library lets go of while it stays down on the keyboard (the focus left the
    // window, or the release half of an X auto-repeat), 0 for none.
    int let_go = 0;
};

struct HeldCase {
    const char* name;
    int held;                         // scancode down when the title opens (0: none)
    std::map<int, Happening> script;  // by the number of passes run
    TitleChoice result;
    int samples;             // passes of the test run before the key that decided
    bool held_away = false;  // Escape down on the keyboard as the title opens, not in key[]
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class HeldKeys : public TitleTest, public ::testing::WithParamInterface<HeldCase> {};

// A key still held from the game decides nothing, however often the X server repeats it, until
// it has been released; a key pressed after the title opened acts at once.
TEST_P(HeldKeys, AKeyHeldFromTheGameWaitsForItsRelease) {
    const HeldCase& c = GetParam();
    if (c.held)
        key[c.held] = -1;
    test_platform::held_on_keyboard[KEY_ESC] = c.held_away;
    test_samples = 0;
    int done = 0;
    test_platform::set_keypressed_hook([&] {
        if (test_samples == done)
            return;
        done = test_samples;
        auto it = c.script.find(test_samples);
        if (it == c.script.end())
            return;
        for (int k : it->second.presses)
            test_platform::push_key(k);
        if (it->second.release) {
            key[it->second.release] = 0;
            test_platform::held_on_keyboard[it->second.release] = false;
        }
        if (it->second.let_go) {
            key[it->second.let_go] = 0;
            test_platform::held_on_keyboard[it->second.let_go] = true;
        }
    });
    EXPECT_EQ(title_screen(), c.result);
    EXPECT_EQ(test_samples, c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldKeys,
    ::testing::Values(HeldCase{"down_repeats_then_a_new_key",
                               KEY_DOWN,
                               {{1, {0, {down_key}}},
                                {3, {0, {down_key, down_key}}},
                                {6, {KEY_DOWN, {}}},
                                {10, {0, {a_key}}}},
                               TitleChoice::play,
                               10},
                      HeldCase{"down_released_then_pressed_again",
                               KEY_DOWN,
                               {{1, {0, {down_key}}}, {4, {KEY_DOWN, {}}}, {7, {0, {down_key}}}},
                               TitleChoice::play,
                               7},
                      HeldCase{"escape_repeats_do_not_end_the_program",
                               KEY_ESC,
                               {{1, {0, {escape_key}}},
                                {2, {0, {escape_key}}},
                                {4, {KEY_ESC, {}}},
                                {8, {0, {space_key}}}},
                               TitleChoice::play,
                               8},
                      HeldCase{"escape_released_then_pressed_again_ends",
                               KEY_ESC,
                               {{1, {0, {escape_key}}}, {4, {KEY_ESC, {}}}, {8, {0, {escape_key}}}},
                               TitleChoice::quit,
                               8},
                      // The last repeat and the release both come between two passes: the repeat
                      // was made while the key was held.
                      HeldCase{"a_repeat_still_waiting_at_the_release",
                               KEY_DOWN,
                               {{2, {KEY_DOWN, {down_key}}}, {7, {0, {a_key}}}},
                               TitleChoice::play,
                               7},
                      HeldCase{"an_escape_repeat_still_waiting_at_the_release",
                               KEY_ESC,
                               {{2, {KEY_ESC, {escape_key}}}, {7, {0, {escape_key}}}},
                               TitleChoice::quit,
                               7},
                      HeldCase{"another_key_while_one_is_held_acts_at_once",
                               KEY_DOWN,
                               {{1, {0, {down_key}}}, {3, {0, {down_key, a_key}}}},
                               TitleChoice::play,
                               3},
                      HeldCase{"escape_while_down_is_held_ends_at_once",
                               KEY_DOWN,
                               {{2, {0, {down_key, escape_key, down_key}}}},
                               TitleChoice::quit,
                               2},
                      // The focus leaves while Escape is held and comes back (or an X
                      // auto-repeat's release half is seen before its press): the library let go
                      // of the key, the keyboard did not, and the repeats go on.
                      HeldCase{"escape_held_across_a_focus_change",
                               KEY_ESC,
                               {{1, {0, {escape_key}}},
                                {2, {0, {}, KEY_ESC}},
                                {4, {0, {escape_key, escape_key}}},
                                {6, {KEY_ESC, {}}},
                                {9, {0, {space_key}}}},
                               TitleChoice::play,
                               9},
                      // The focus left before the title opened: key[] never had the key down.
                      HeldCase{"escape_held_while_the_title_opens_without_the_focus",
                               0,
                               {{1, {0, {escape_key}}}, {3, {KEY_ESC, {}}}, {6, {0, {escape_key}}}},
                               TitleChoice::quit,
                               6,
                               true}),
    game_test::CaseName());

// The close button or a signal while the test runs: the title ends after the pass under way,
// with no key read.
TEST_F(TitleTest, AStopRequestEndsTheTitleAsEscapeDoes) {
    looks = 0;
    test_platform::set_keypressed_hook([this] {
        if (++looks == 6)
            request_stop(StopReason::close_button);
    });
    EXPECT_EQ(title_screen(), TitleChoice::quit);
    EXPECT_EQ(test_samples, 5);
    EXPECT_EQ(looks, 6);
}

// Hidden (iconified), the title draws nothing and waits, a tick at a time, looking at the keys
// and the stop requests; shown again, the test goes on from the count it had.
TEST_F(TitleTest, WhileHiddenTheTestWaitsAndGoesOnWhereItWas) {
    int samples_hidden = -1, rests_hidden = 0;
    bool pressed = false;
    test_samples = 0;  // not what an earlier title left, as the title opens
    test_platform::set_keypressed_hook([&] {
        if (test_samples == 5 && samples_hidden < 0) {
            test_platform::window_hidden = true;
            samples_hidden = test_samples;
            ticks += 1;  // the title asks once a tick
            clear_to_color(screen, makecol(0, 0, 0));
        }
        if (test_samples == 12 && !pressed) {
            pressed = true;
            test_platform::push_key(space_key);
        }
    });
    test_platform::set_rest_hook([&] {
        EXPECT_EQ(test_samples, samples_hidden) << "a pass ran while hidden";
        if (++rests_hidden == 30)
            test_platform::window_hidden = false;
    });
    EXPECT_EQ(title_screen(), TitleChoice::play);
    EXPECT_EQ(rests_hidden, 30);
    EXPECT_EQ(test_samples, 12);  // 5 before, 7 after: the count went on
    // The passes after showing again drew the test frame anew.
    EXPECT_EQ(getpixel(screen, 600, 400), makecol(12, 25, 0));
}

// A stop request while hidden ends the title at once.
TEST_F(TitleTest, AStopRequestWhileHiddenEndsTheTitle) {
    looks = 0;
    test_platform::window_hidden = true;
    test_platform::set_rest_hook([] {
        if (test_platform::rest_calls == 3)
            request_stop(StopReason::stop);
    });
    test_platform::set_keypressed_hook([this] {
        if (++looks == 100)  // a title that never waits ends here, and fails below
            request_stop(StopReason::stop);
    });
    EXPECT_EQ(title_screen(), TitleChoice::quit);
    EXPECT_EQ(test_samples, 0);
    EXPECT_EQ(test_platform::rest_calls, 3);
}

TEST_F(TitleTest, EscapeEndsTheProgramAndAnyOtherKeyPlays) {
    struct Case {
        std::initializer_list<int> keys;
        TitleChoice result;
    };
    const Case cases[] = {
        {{escape_key}, TitleChoice::quit},
        {{a_key}, TitleChoice::play},
        {{space_key}, TitleChoice::play},
        {{a_key, space_key}, TitleChoice::play},
        {{a_key, escape_key, space_key}, TitleChoice::quit},  // one Escape anywhere among them
        {{space_key, a_key, escape_key}, TitleChoice::quit},
    };
    for (const Case& c : cases) {
        keys_arrive_on_look(5, c.keys);
        EXPECT_EQ(title_screen(), c.result);
    }
}

TEST_F(TitleTest, KeysWaitingWhenTheTitleOpensAreDiscarded) {
    test_platform::push_key(escape_key);
    keys_arrive_on_look(4, {a_key});
    EXPECT_EQ(title_screen(), TitleChoice::play);
    EXPECT_EQ(test_platform::waiting_keys(), 0);
}

TEST_F(TitleTest, AKeyBeforeTheFirstPassLeavesTheOpeningPicture) {
    keys_arrive_on_look(2, {a_key});
    EXPECT_EQ(title_screen(), TitleChoice::play);
    EXPECT_EQ(test_samples, 0);
    EXPECT_EQ(pixel_rgb(screen, 639, 479), colour_rgb(makecol(128, 255, 0)));
    // The title picture stands at (5, 5) on the yellow-green screen.
    BITMAP* expected = create_bitmap(640, 480);
    clear_to_color(expected, makecol(128, 255, 0));
    draw_rle_sprite(expected, data_rle(obj_title_picture), 5, 5);
    EXPECT_TRUE(same_pixels(screen, expected));
    destroy_bitmap(expected);
}

TEST_F(TitleTest, TheFirstPassShowsOneIndexAtAHundredPercent) {
    keys_arrive_on_look(3, {a_key});
    EXPECT_EQ(title_screen(), TitleChoice::play);
    ASSERT_EQ(test_samples, 1);
    int hundreds = 0;
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(test_counts[i] == 0 || test_counts[i] == 1);
        hundreds += test_counts[i];
        EXPECT_TRUE(line_reads(i, test_counts[i] ? "prueba: 100" : "prueba: 0")) << "line " << i;
    }
    EXPECT_EQ(hundreds, 1);
    EXPECT_TRUE(line_reads(0, "prueba: 0"));
    EXPECT_TRUE(line_reads(5, "prueba: 0"));
    // The whole frame went to the screen: green background and the block image of colour 1 at
    // (5, 5).
    EXPECT_EQ(pixel_rgb(screen, 639, 479), colour_rgb(makecol(12, 25, 0)));
    BITMAP* expected = create_bitmap(32, 32);
    clear_to_color(expected, makecol(12, 25, 0));
    draw_rle_sprite(expected, data_rle(obj_block_1), 0, 0);
    BITMAP* shown = create_bitmap(32, 32);
    blit(screen, shown, 5, 5, 0, 0, 32, 32);
    EXPECT_TRUE(same_pixels(expected, shown));
    destroy_bitmap(expected);
    destroy_bitmap(shown);
}

TEST_F(TitleTest, SharesSettleOnTheWeightsAndTheOuterLinesStayZero) {
    keys_arrive_on_look(4002, {a_key});
    EXPECT_EQ(title_screen(), TitleChoice::play);
    ASSERT_EQ(test_samples, 4000);
    EXPECT_EQ(test_total, 8);
    EXPECT_EQ(test_counts[0], 0);
    EXPECT_EQ(test_counts[5], 0);
    EXPECT_EQ(test_counts[1] + test_counts[2] + test_counts[3] + test_counts[4], 4000);
    const int expected_share[5] = {0, 12, 12, 25, 50};
    for (int i = 1; i <= 4; ++i) {
        int share = test_counts[i] * 100 / test_samples;
        EXPECT_NEAR(share, expected_share[i], 3) << "index " << i;
        EXPECT_TRUE(line_reads(i, "prueba: " + std::to_string(share))) << "line " << i;
    }
    EXPECT_TRUE(line_reads(0, "prueba: 0"));
    EXPECT_TRUE(line_reads(5, "prueba: 0"));
}

TEST_F(TitleTest, EachTitleStartsTheTestAfresh) {
    keys_arrive_on_look(12, {a_key});
    title_screen();
    EXPECT_EQ(test_samples, 10);
    keys_arrive_on_look(5, {a_key});
    title_screen();
    EXPECT_EQ(test_samples, 3);
    EXPECT_EQ(test_counts[1] + test_counts[2] + test_counts[3] + test_counts[4], 3);
}

TEST_F(TitleTest, AfterAGameTheLinesHaveNoBackground) {
    set_text_mode(-1);  // what a game leaves behind
    keys_arrive_on_look(3, {a_key});
    title_screen();
    // Between the glyphs the frame's green shows, not black cells.
    for (int x = 100; x < 100 + 8 * 9; ++x)
        for (int y = 32; y < 40; ++y) {
            Rgb c = pixel_rgb(screen, x, y);
            ASSERT_FALSE(c == (Rgb{0, 0, 0})) << x << "," << y;
        }
}

}  // namespace

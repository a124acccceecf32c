// The rolling score counter: its glyphs, the values it shows on the way, and every frame of a roll.
#include <vector>

#include "overlay_fixture.h"
#include "panels/score_panel.h"

namespace {

constexpr int panel_x = 512;
constexpr int panel_y = 288;

int place_x(int k) {
    return (6 - k) * 16;
}

class ScorePanelTest : public OverlayTest {
   protected:
    // Whether place k shows digit d whole (d < 0: the empty place in the panel's fill colour).
    static bool place_shows(int k, int d) {
        if (d >= 0)
            return same_region(score_panel, place_x(k), 0, digit_glyphs[d], 0, 0, 16, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = place_x(k); x < place_x(k) + 16; ++x)
                if (!(pixel_rgb(score_panel, x, y) == colour_rgb(makecol(20, 20, 20))))
                    return false;
        return true;
    }

    // Whether place k shows frame f of a turn from digit `from` to digit `to`: the old glyph
    // moved up 4f pixels with the new one right below it.
    static bool place_turning(int k, int from, int to, int f) {
        int cut = 32 - 4 * f;
        return same_region(score_panel, place_x(k), 0, digit_glyphs[from], 0, 4 * f, 16, cut) &&
               same_region(score_panel, place_x(k), cut, digit_glyphs[to], 0, 0, 16, 4 * f);
    }

    static bool panel_in(BITMAP* layer) {
        return same_region(layer, panel_x, panel_y, score_panel, 0, 0, 96, 32);
    }

    // The values the panel settles on at the end of each roll during `steps` updates.
    static std::vector<int> roll_ends(int steps) {
        std::vector<int> ends;
        for (int i = 0; i < steps; ++i) {
            bool rolling = roll_frame != 0;
            update_score_panel();
            if (rolling && roll_frame == 0)
                ends.push_back(shown_score);
        }
        return ends;
    }
};

TEST_F(ScorePanelTest, NewGameShowsASingleZero) {
    EXPECT_EQ(roll_frame, 0);
    EXPECT_EQ(shown_score, 0);
    EXPECT_EQ(roll_target, 0);
    EXPECT_TRUE(place_shows(1, 0));
    for (int k = 2; k <= 6; ++k)
        EXPECT_TRUE(place_shows(k, -1)) << "place " << k;
    EXPECT_TRUE(panel_in(back_buffer));
    EXPECT_TRUE(panel_in(field_layer));
}

TEST_F(ScorePanelTest, GlyphIsTheDigitThreeTimesAsTallInsideABorder) {
    const Rgb border = colour_rgb(makecol(40, 40, 60));
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        BITMAP* glyph = digit_glyphs[d];
        ASSERT_EQ(glyph->w, 16);
        ASSERT_EQ(glyph->h, 32);
        // The digit as the font prints it on the red scratch.
        BITMAP* digit = create_bitmap(8, 8);
        clear_to_color(digit, makecol(200, 20, 20));
        print_text(digit, 0, 0, 3, "%i", d);
        int ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x) {
                bool in_box = x >= 4 && x < 12 && y >= 4 && y < 28;
                if (!in_box) {
                    ASSERT_EQ(pixel_rgb(glyph, x, y), border) << x << "," << y;
                    continue;
                }
                int source = getpixel(digit, x - 4, (y - 4) / 3);
                ASSERT_EQ(getpixel(glyph, x, y), source) << x << "," << y;
                if (source == 3)
                    ink += 1;
            }
        EXPECT_GT(ink, 0);
        destroy_bitmap(digit);
    }
}

TEST_F(ScorePanelTest, EachPlaceTurnsOneDigitPerRollWithoutCarry) {
    struct Case {
        const char* name;
        int from;
        int to;
        int steps;
        std::vector<int> shown;  // at the end of each roll
    };
    const Case cases[] = {
        {"zero_to_15", 0, 15, 45, {11, 12, 13, 14, 15}},
        {"18_to_21", 18, 21, 27, {29, 20, 21}},
        {"95_to_105", 95, 105, 9, {105}},
        {"seventh_place", 999999, 1000000, 9, {1000000}},
        {"at_rest", 40, 40, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown_score = roll_target = c.from;
        score = c.to;
        EXPECT_EQ(roll_ends(c.steps), c.shown);
        EXPECT_EQ(shown_score, c.to);
        // At rest: the next update leaves it there.
        update_score_panel();
        EXPECT_EQ(roll_frame, 0);
    }
}

TEST_F(ScorePanelTest, ScoreChangedDuringARollIsTakenUpByTheNextRoll) {
    score = 5;
    roll_ends(4);
    EXPECT_EQ(roll_target, 1);
    score = 20;
    EXPECT_EQ(roll_ends(90), (std::vector<int>{1, 12, 23, 24, 25, 26, 27, 28, 29, 20}));
    EXPECT_EQ(roll_frame, 0);
}

TEST_F(ScorePanelTest, ADifferenceAboveTheEighthPlaceRollsEmpty) {
    score = 1000000000;
    EXPECT_EQ(roll_ends(27), (std::vector<int>{0, 0, 0}));
    update_score_panel();
    EXPECT_EQ(roll_frame, 1);  // and another starts
    EXPECT_TRUE(place_shows(1, 0));
}

TEST_F(ScorePanelTest, EveryFrameOfARollMovesTheTurningPlacesUpFourPixels) {
    BITMAP* settled = create_bitmap(96, 32);
    struct Roll {
        int from_units, to_units;
        int from_tens, to_tens;  // -1 for a place that does not turn, showing from_tens
    };
    // 0 -> 11 (the empty tens turns up from a 0), then 11 -> 12 (the tens stay).
    score = 15;
    for (Roll r : {Roll{0, 1, 0, 1}, Roll{1, 2, 1, -1}}) {
        blit(score_panel, settled, 0, 0, 0, 0, 96, 32);
        update_score_panel();  // chooses the roll and draws nothing
        EXPECT_EQ(roll_frame, 1);
        EXPECT_TRUE(same_region(score_panel, 0, 0, settled, 0, 0, 96, 32));
        for (int f = 1; f <= 8; ++f) {
            SCOPED_TRACE(::testing::Message() << "to " << r.to_units << " frame " << f);
            update_score_panel();
            if (f < 8) {  // mid-roll, the playfield keeps the settled panel
                EXPECT_TRUE(same_region(field_layer, panel_x, panel_y, settled, 0, 0, 96, 32));
            }
            EXPECT_TRUE(place_turning(1, r.from_units, r.to_units, f));
            if (r.to_tens >= 0) {
                EXPECT_TRUE(place_turning(2, r.from_tens, r.to_tens, f));
            } else {
                EXPECT_TRUE(place_shows(2, r.from_tens));
            }
            for (int k = 3; k <= 6; ++k)
                EXPECT_TRUE(place_shows(k, -1));
        }
        // Frame 8 ends the roll and settles the panel into both layers.
        EXPECT_EQ(roll_frame, 0);
        EXPECT_TRUE(panel_in(back_buffer));
        EXPECT_TRUE(panel_in(field_layer));
    }
    destroy_bitmap(settled);
}

TEST_F(ScorePanelTest, AMillionShowsItsLowSixDigits) {
    score = 999999;
    roll_ends(9 * 9);
    ASSERT_EQ(shown_score, 999999);
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(place_shows(k, 9));
    score = 1000000;
    roll_ends(9);
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(place_shows(k, 0)) << "place " << k;
    EXPECT_TRUE(panel_in(field_layer));
}

}  // namespace

// The clock panel: its start picture, the strips of each step, and when it is redrawn.
#include <vector>

#include "frame/timers.h"
#include "overlay_fixture.h"
#include "panels/clock.h"

namespace {

constexpr int panel_x = 512;
constexpr int panel_y = 416;
constexpr int start = obj_clock_start;  // the start picture; its stages follow
constexpr int end = obj_clock_end;

class ClockTest : public OverlayTest {
   protected:
    // Whether strip s (4 pixels wide) of the panel standing at (x, y) of `bmp` is that strip of
    // picture `object`.
    bool strip_shows(BITMAP* bmp, int x, int y, int s, int object) {
        return same_region(bmp, x + 4 * s, y, picture(object), 4 * s, 0, 4, 32);
    }
};

TEST_F(ClockTest, StartsWithTheStartPictureOverThePlayfield) {
    EXPECT_EQ(next_clock_tick, 366);
    for (BITMAP* layer : {back_buffer, field_layer})
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 96; ++x) {
                // The start picture's see-through corner shows the playfield beneath.
                int expected = x < 8 && y < 4 ? playfield_colour(panel_x + x, panel_y + y)
                                              : getpixel(picture(start), x, y);
                ASSERT_EQ(getpixel(layer, panel_x + x, panel_y + y), expected) << x << "," << y;
            }
}

TEST_F(ClockTest, EachStepMovesTheFrontOneStripLeft) {
    struct Case {
        int step;
        int start_strips;  // strips 0.. showing the start picture
        int band_strips;   // then this many stages
        int first_stage;   // the first of them (the rest count up from it)
        int next_tick;     // the tick after which the clock is next redrawn
    };
    const Case cases[] = {
        {0, 24, 0, 0, 366},          {1, 23, 1, start + 1, 733},  {6, 18, 6, start + 1, 2566},
        {7, 17, 6, start + 1, 2933}, {24, 0, 6, start + 1, 9166}, {29, 0, 1, start + 6, 11000},
        {30, 0, 0, 0, 11366},        {31, 0, 0, 0, 11733},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The first tick of the step.
        ticks = c.step * 50 * 220 / 30 + 1;
        update_clock();
        EXPECT_EQ(next_clock_tick, c.next_tick);
        for (int s = 0; s < 24; ++s) {
            int object = end;
            if (s < c.start_strips)
                object = start;
            else if (s < c.start_strips + c.band_strips)
                object = c.first_stage + s - c.start_strips;
            EXPECT_TRUE(strip_shows(clock_panel, 0, 0, s, object)) << "strip " << s;
            EXPECT_TRUE(strip_shows(back_buffer, panel_x, panel_y, s, object)) << "strip " << s;
            EXPECT_TRUE(strip_shows(field_layer, panel_x, panel_y, s, object)) << "strip " << s;
        }
    }
}

TEST_F(ClockTest, RedrawsOnlyOnceTicksIsPastTheNextClockTick) {
    // ticks equal to next_clock_tick: not yet.
    ticks = 366;
    update_overlays();
    EXPECT_EQ(next_clock_tick, 366);
    EXPECT_TRUE(strip_shows(back_buffer, panel_x, panel_y, 23, start));
    EXPECT_EQ(getpixel(back_buffer, panel_x, panel_y), playfield_colour(panel_x, panel_y));

    ticks = 367;
    update_overlays();
    EXPECT_EQ(next_clock_tick, 733);
    EXPECT_TRUE(strip_shows(back_buffer, panel_x, panel_y, 23, start + 1));
    EXPECT_TRUE(strip_shows(field_layer, panel_x, panel_y, 23, start + 1));

    // A step that passes without an update is skipped: the redraw shows the step of now.
    ticks = 2300;
    update_overlays();
    EXPECT_TRUE(strip_shows(back_buffer, panel_x, panel_y, 17, start));
    EXPECT_TRUE(strip_shows(back_buffer, panel_x, panel_y, 18, start + 1));
    EXPECT_EQ(next_clock_tick, 2566);
}

}  // namespace

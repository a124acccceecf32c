// The stack-height marker: goal bars, the glide to the tallest column, the sway, draw and erase.
#include <cstdlib>
#include <vector>

#include "effects/marker.h"
#include "overlay_fixture.h"

namespace {

class MarkerTest : public OverlayTest {
   protected:
    // Whether every pixel of the w x h rectangle at (x, y) of `bmp` is `colour`.
    static bool filled(BITMAP* bmp, int x, int y, int w, int h, int colour) {
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                if (getpixel(bmp, px, py) != colour)
                    return false;
        return true;
    }

    // back_buffer matches field_layer everywhere.
    static bool frame_restored() { return same_pixels(back_buffer, field_layer, 0, 0, 640, 480); }
};

TEST_F(MarkerTest, GoalBarsStandInAllThreeLayers) {
    const int red = makecol(255, 32, 32);
    for (BITMAP* layer : {back_buffer, field_layer, clean_layer}) {
        // Right of the board and in the strip left of it, rows 396 to 403.
        EXPECT_TRUE(filled(layer, 448, 396, 32, 8, red));
        EXPECT_TRUE(filled(layer, 0, 396, 32, 8, red));
        for (int x : {0, 31, 448, 479}) {
            EXPECT_NE(getpixel(layer, x, 395), red);
            EXPECT_NE(getpixel(layer, x, 404), red);
        }
        EXPECT_NE(getpixel(layer, 32, 400), red);
        EXPECT_NE(getpixel(layer, 447, 400), red);
        EXPECT_NE(getpixel(layer, 480, 400), red);
    }
}

TEST_F(MarkerTest, GlidesFourPixelsAStepToTheTallestColumn) {
    EXPECT_EQ(marker_y, 448);
    std::vector<int> seen;
    max_height = 2;
    for (int i = 0; i < 18; ++i) {
        update_marker();
        seen.push_back(marker_y);
    }
    // Up one row, then a change of target half-way back down.
    max_height = 1;
    for (int i = 0; i < 10; ++i) {
        if (i == 4)
            max_height = 0;
        update_marker();
        seen.push_back(marker_y);
    }
    EXPECT_EQ(seen, (std::vector<int>{444, 440, 436, 432, 428, 424, 420, 416, 412, 408,
                                      404, 400, 396, 392, 388, 384, 384, 384, 388, 392,
                                      396, 400, 404, 408, 412, 416, 420, 424}));
}

TEST_F(MarkerTest, PhaseRunsUpToThirtyOneThenFromMinusThirtyOne) {
    std::vector<int> seen;
    for (int i = 0; i < 64; ++i) {
        update_marker();
        seen.push_back(marker_phase);
    }
    std::vector<int> expected;
    for (int p = 1; p <= 31; ++p)
        expected.push_back(p);
    for (int p = -31; p <= 1; ++p)
        expected.push_back(p);
    EXPECT_EQ(seen, expected);
}

TEST_F(MarkerTest, DrawsThirteenSwayingDashesAndErasesThemWhole) {
    const int yellow = makecol(255, 255, 128);
    max_height = 3;
    for (int step = 0; step < 90; ++step) {
        SCOPED_TRACE(step);
        update_marker();
        draw_marker();
        int shift = std::abs(marker_phase) / 2;
        int dy = marker_y + 12;
        for (int i = 0; i < 13; ++i) {
            int dx = 32 + 32 * i + shift;
            ASSERT_TRUE(filled(back_buffer, dx, dy, 16, 8, yellow)) << "dash " << i;
            // Nothing beyond the dash within its column.
            ASSERT_TRUE(same_pixels(back_buffer, field_layer, dx - 1, dy, 1, 8));
            ASSERT_TRUE(same_pixels(back_buffer, field_layer, dx + 16, dy, 1, 8));
            ASSERT_TRUE(same_pixels(back_buffer, field_layer, dx, dy - 1, 16, 1));
            ASSERT_TRUE(same_pixels(back_buffer, field_layer, dx, dy + 8, 16, 1));
        }
        erase_marker();
        ASSERT_TRUE(same_pixels(back_buffer, field_layer, 0, dy - 4, 640, 16));
    }
    // One whole check at the end: no dash left anywhere.
    EXPECT_TRUE(frame_restored());
}

TEST_F(MarkerTest, OnAnEmptyBoardTheDashesLieInTheFloorMargin) {
    const int yellow = makecol(255, 255, 128);
    draw_marker();
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(filled(back_buffer, 32 + 32 * i, 460, 16, 8, yellow));
    EXPECT_NE(getpixel(back_buffer, 32, 459), yellow);
    EXPECT_NE(getpixel(back_buffer, 32, 468), yellow);
    erase_marker();
    EXPECT_TRUE(frame_restored());
}

}  // namespace

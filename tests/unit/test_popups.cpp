// Score popups: their picture and place, the rise, removal off the top, and allocation failures.
#include <string>
#include <vector>

#include "effects/popups.h"
#include "overlay_fixture.h"

namespace {

class PopupTest : public OverlayTest {
   protected:
    // Builds popups whose y values, head to tail, are `ys`.
    std::vector<Popup*> make_list(const std::vector<int>& ys) {
        for (auto y = ys.rbegin(); y != ys.rend(); ++y) {
            add_popup(64, 64, 1);
            popups->y = *y;
        }
        return records();
    }

    static std::vector<Popup*> records() {
        return list_of(popups, [](Popup& p) { return &p; });
    }
    static std::vector<int> ys() {
        return list_of(popups, [](Popup& p) { return p.y; });
    }
};

TEST_F(PopupTest, ShowsThePointsInWhiteCentredOnTheCell) {
    const int white = makecol(255, 255, 255);
    for (int points : {7, 16, 128, 4096}) {
        SCOPED_TRACE(points);
        Popup* older = popups;
        add_popup(96, 160, points);
        ASSERT_NE(popups, nullptr);
        EXPECT_EQ(popups->next, older);  // newest first
        EXPECT_EQ(popups->x, 100);
        EXPECT_EQ(popups->y, 172);
        ASSERT_EQ(popups->image->w, 24);
        ASSERT_EQ(popups->image->h, 8);

        // The number in the font, its cells laid out from the left edge that centres it on x 12:
        // four digits reach past both sides.
        std::string text = std::to_string(points);
        BITMAP* expected = create_bitmap(24, 8);
        clear_to_color(expected, mask_color);
        print_text(expected, 12 - 4 * static_cast<int>(text.size()), 0, white, "%s", text.c_str());
        EXPECT_TRUE(same_pixels(popups->image, expected));
        destroy_bitmap(expected);
    }
}

TEST_F(PopupTest, RisesTwoPixelsAStepAndLeavesOnlyBelowMinus32) {
    make_list({-30});
    update_popups();
    EXPECT_EQ(ys(), std::vector<int>{-32});
    update_popups();
    EXPECT_EQ(popups, nullptr);
}

TEST_F(PopupTest, OnePassRemovesAnyRecordsAndKeepsTheOthersInOrder) {
    struct Case {
        const char* name;
        std::vector<int> before;  // y, head to tail
        std::vector<int> kept;    // which of them remain
        std::vector<int> after;   // their y
    };
    const Case cases[] = {
        {"head", {-31, 100, 0, 7}, {1, 2, 3}, {98, -2, 5}},
        {"middle", {100, -31, -40, 0}, {0, 3}, {98, -2}},
        {"tail", {100, 0, -31}, {0, 1}, {98, -2}},
        {"head_and_tail", {-33, 50, -30}, {1, 2}, {48, -32}},
        {"every_record", {-31, -31, -100}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_list(c.before);
        expect_pass_keeps(popups, update_popups, c.kept);
        EXPECT_EQ(ys(), c.after);
        free_popups();
    }
}

TEST_F(PopupTest, LeavesAfterTheStepsItTakesToReachMinus34) {
    // Top row of the board and bottom row: the popup starts 12 below the cell's top edge.
    struct Case {
        int cell_y, steps;
    };
    for (Case c : {Case{0, 23}, Case{416, 231}}) {
        SCOPED_TRACE(c.cell_y);
        add_popup(32, c.cell_y, 1);
        int steps = 0;
        while (popups) {
            update_popups();
            steps += 1;
        }
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(PopupTest, FailedAllocationLeavesTheListAsItWas) {
    struct Case {
        const char* name;
        int record_fails;
        int image_fails;
    };
    for (const Case& c : {Case{"record", 1, 0}, Case{"image", 0, 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<Popup*> before = make_list({10, 20});
        std::vector<int> before_ys = ys();
        int blocks = test_platform::live_blocks;
        int bitmaps = test_platform::bitmap_calls;

        test_platform::fail_malloc_at(c.record_fails);
        test_platform::fail_bitmap_at(c.image_fails);
        add_popup(32, 32, 5);
        EXPECT_EQ(records(), before);
        EXPECT_EQ(ys(), before_ys);
        EXPECT_EQ(test_platform::live_blocks, blocks);
        // Without a record no image is asked for.
        EXPECT_EQ(test_platform::bitmap_calls, bitmaps + (c.record_fails ? 0 : 1));
        test_platform::fail_malloc_at(0);
        test_platform::fail_bitmap_at(0);
        free_popups();
    }
}

}  // namespace

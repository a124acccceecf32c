// A game's world as the overlays find it after set-up: the three layers holding a playfield,
// the game values the overlays read, and stand-in clock pictures in place of the datafile.
#pragma once

#include <allegro.h>

#include <array>
#include <vector>

#include "data/game_data.h"
#include "frame/layers.h"
#include "frame/text.h"
#include "game/overlays.h"
#include "state/state.h"
#include "support/harness.h"

// Colours of the stand-in clock pictures, obj_clock_start..obj_clock_end.
inline int clock_colour(int object) {
    const int n = object - obj_clock_start;
    return makecol(30 * n + 10, 200 - 20 * n, (n * 70) % 256);
}

// The playfield the layers hold: every pixel differs from its neighbours, so a misplaced
// restore shows.
inline int playfield_colour(int x, int y) {
    return makecol((x * 7) & 127, (y * 5) & 127, (x + y) & 127);
}

// What `get` gives for each record of a list, head to tail.
template <typename Record, typename Get>
auto list_of(Record* head, Get get) {
    std::vector<decltype(get(*head))> list;
    for (Record* r = head; r; r = r->next)
        list.push_back(get(*r));
    return list;
}

// One pass of `update` over the records `before` (head first) of the list at `head`: the records
// at the indices `kept` remain, in order, and every other one has been freed.
template <typename Record>
void expect_pass_keeps(Record*& head, void (*update)(), const std::vector<int>& kept) {
    std::vector<Record*> before = list_of(head, [](Record& r) { return &r; });
    std::vector<Record*> expected;
    for (int i : kept)
        expected.push_back(before.at(i));
    int blocks = test_platform::live_blocks;
    update();
    EXPECT_EQ(list_of(head, [](Record& r) { return &r; }), expected);
    EXPECT_EQ(test_platform::live_blocks, blocks - static_cast<int>(before.size() - kept.size()));
}

// Whether a w x h rectangle of `a` at (ax, ay) holds the same pixels as `b` at (bx, by).
inline bool same_region(BITMAP* a, int ax, int ay, BITMAP* b, int bx, int by, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (getpixel(a, ax + x, ay + y) != getpixel(b, bx + x, by + y))
                return false;
    return true;
}

class OverlayWorld : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        set_text_mode(-1);
        mask_color = makecol(255, 0, 255);
        goal_row = 2;
        clock_period = 220;
        max_height = 0;
        score = 0;
        blocks_at_start = test_platform::live_blocks;

        clean_layer = create_bitmap(640, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                putpixel(field_layer, x, y, playfield_colour(x, y));
                putpixel(clean_layer, x, y, makecol(128, (x * 3) & 255, (y * 3) & 255));
            }
        blit(field_layer, back_buffer, 0, 0, 0, 0, 640, 480);

        real_data = game_data;
        stand_in.fill(DATAFILE{nullptr, DAT_END, 0, nullptr});
        for (int n = obj_clock_start; n <= obj_clock_end; ++n) {
            BITMAP* picture = create_bitmap(3 * tile_size, tile_size);
            clear_to_color(picture, clock_colour(n));
            stand_in[n] = DATAFILE{picture, DAT_BITMAP, 0, nullptr};
        }
        // A see-through corner in the start picture.
        rectfill(static_cast<BITMAP*>(stand_in[obj_clock_start].dat), 0, 0, 7, 3, mask_color);
        game_data = stand_in.data();
    }

    void TearDown() override {
        game_data = real_data;
        for (int n = obj_clock_start; n <= obj_clock_end; ++n)
            destroy_bitmap(static_cast<BITMAP*>(stand_in[n].dat));
        destroy_bitmap(clean_layer);
        clean_layer = nullptr;
        EXPECT_EQ(test_platform::live_blocks, blocks_at_start) << "records left unfreed";
        Headless::TearDown();
    }

    static BITMAP* picture(int n) { return static_cast<BITMAP*>(game_data[n].dat); }

    int blocks_at_start = 0;
    DATAFILE* real_data = nullptr;
    std::array<DATAFILE, obj_count + 1> stand_in{};
};

// The same world with the overlays of a game built, and freed after the test.
class OverlayTest : public OverlayWorld {
   protected:
    void SetUp() override {
        OverlayWorld::SetUp();
        init_overlays();
    }
    void TearDown() override {
        free_overlays();
        OverlayWorld::TearDown();
    }
};

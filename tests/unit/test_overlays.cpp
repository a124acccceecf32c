// The overlay pass: building and freeing a game's overlays, one update per step, and frames whose
// every drawn pixel is taken out again.
#include <cstdlib>
#include <cstring>

#include "effects/marker.h"
#include "effects/particles.h"
#include "effects/popups.h"
#include "overlay_fixture.h"
#include "panels/clock.h"
#include "panels/score_panel.h"

namespace {

bool same_frame(BITMAP* a, BITMAP* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], a->w * 2) != 0)
            return false;
    return true;
}

void spawn_at(int x, int y, int vx, int vy) {
    spawn_particle(0, 0);
    particles->x = x;
    particles->y = y;
    particles->vx = vx;
    particles->vy = vy;
}

void popup_at(int x, int y, int points) {
    add_popup(0, 0, points);
    popups->x = x;
    popups->y = y;
}

using OverlaySetUp = OverlayWorld;

TEST_F(OverlaySetUp, BuildsEverythingForAGameAndFreesItAll) {
    init_overlays();
    EXPECT_EQ(popups, nullptr);
    EXPECT_EQ(particles, nullptr);
    EXPECT_EQ(roll_frame, 0);
    EXPECT_EQ(marker_y, 448);
    EXPECT_EQ(marker_phase, 0);
    EXPECT_EQ(next_clock_tick, 366);
    // Glyphs and scratch, score panel, dash, bar, clock panel, particle sprite.
    EXPECT_EQ(test_platform::bitmap_calls, 16);

    std::srand(3);
    for (int i = 0; i < 24; ++i)
        spawn_particle(64, 64);
    for (int i = 0; i < 3; ++i)
        add_popup(64, 64, 2);
    free_overlays();
    EXPECT_EQ(popups, nullptr);
    EXPECT_EQ(particles, nullptr);
    EXPECT_EQ(test_platform::live_blocks, blocks_at_start);
    for (BITMAP* bmp : {score_panel, marker_dash, marker_bar, clock_panel, particle_sprite})
        EXPECT_EQ(bmp, nullptr);
    for (BITMAP* glyph : digit_glyphs)
        EXPECT_EQ(glyph, nullptr);
}

TEST_F(OverlaySetUp, AGameThatCannotHaveItsBitmapsEndsWithAMessage) {
    struct Case {
        int call;  // which creation fails
        const char* message;
    };
    const Case cases[] = {
        {1, "cannot create the digit scratch bitmap"}, {2, "cannot create the digit glyph bitmap"},
        {11, "cannot create the digit glyph bitmap"},  {12, "cannot create the score panel bitmap"},
        {13, "cannot create the marker dash bitmap"},  {14, "cannot create the goal bar bitmap"},
        {15, "cannot create the clock panel bitmap"},  {16, "cannot create the particle bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EXIT(
            {
                test_platform::fail_bitmap_at(c.call);
                init_overlays();
            },
            ::testing::ExitedWithCode(1),
            std::string("chromafall: the computer is out of memory: close other programs and "
                        "start the game again \\(") +
                c.message);
    }
}

class OverlayPassTest : public OverlayTest {};

TEST_F(OverlayPassTest, OneUpdateMovesEveryEffectOnce) {
    spawn_at(1000, 2000, 50, -100);
    popup_at(100, 200, 8);
    score = 3;
    update_overlays();
    EXPECT_EQ(particles->x, 1050);
    EXPECT_EQ(particles->y, 1900);
    EXPECT_EQ(popups->y, 198);
    EXPECT_EQ(marker_phase, 1);
    EXPECT_EQ(roll_frame, 1);
}

TEST_F(OverlayPassTest, EveryFrameIsErasedBackToThePlayfield) {
    std::srand(11);
    for (int cell : {1, 14, 15, 100, 170, 182})
        for (int i = 0; i < 8; ++i)
            spawn_particle(cell_x(cell), cell_y(cell));
    for (int cell : {1, 14, 100, 182})
        add_popup(cell_x(cell), cell_y(cell), cell);
    // Partly or wholly outside the window.
    spawn_at(-150, 20000, 0, -5);       // drawn at column 0
    spawn_at(-1000, 30000, -40, -200);  // reaches past the left edge
    spawn_at(639 * 200, 40000, 100, -300);
    spawn_at(30000, 479 * 200, 0, 0);  // its last row of pixels, then gone
    spawn_at(30000, -300, 0, -400);    // above the top
    popup_at(-10, 100, 5);
    popup_at(630, -5, 77);
    popup_at(300, 476, 123);
    max_height = 3;

    int steps = 0;
    while (particles || popups) {
        SCOPED_TRACE(steps);
        update_overlays();
        draw_overlays();
        present_frame();
        erase_overlays();
        ASSERT_TRUE(same_frame(back_buffer, field_layer));
        steps += 1;
        ASSERT_LT(steps, 400);
    }
    // The frames did show something.
    EXPECT_FALSE(same_frame(screen, field_layer));
}

TEST_F(OverlayPassTest, DrawsTheCornerOfTheParticleSpriteAndLayersEffectsOverTheMarker) {
    const int white = makecol(255, 255, 255);
    const int yellow = makecol(255, 255, 128);
    spawn_at(-150, 100 * 200, 0, 0);      // at pixel (0, 100)
    spawn_at(40 * 200, 460 * 200, 0, 0);  // on the first dash
    popup_at(100, 458, 8);                // over the third dash
    draw_overlays();

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int sprite = getpixel(particle_sprite, x, y);
            int expected =
                x < 4 && y < 4 && sprite != mask_color ? sprite : playfield_colour(x, 100 + y);
            EXPECT_EQ(getpixel(back_buffer, x, 100 + y), expected) << x << "," << y;
        }
    EXPECT_EQ(getpixel(back_buffer, 43, 463), white);
    EXPECT_EQ(getpixel(back_buffer, 47, 463), yellow);
    int white_on_dash = 0;
    for (int y = 460; y < 466; ++y)
        for (int x = 100; x < 112; ++x)
            white_on_dash += getpixel(back_buffer, x, y) == white;
    EXPECT_GT(white_on_dash, 0);

    erase_overlays();
    EXPECT_TRUE(same_frame(back_buffer, field_layer));
}

// Each overlay lies over those drawn before it: a particle over the rolling score counter, a
// popup over a particle.
TEST_F(OverlayPassTest, ParticlesLieOverTheRollingCounterAndPopupsOverParticles) {
    const int white = makecol(255, 255, 255);
    const int green = makecol(0, 255, 0);
    // Particles of a colour of their own, so that a popup's white shows which lies on top.
    clear_to_color(particle_sprite, mask_color);
    circlefill(particle_sprite, 4, 4, 4, green);
    score = 1;
    update_overlays();
    update_overlays();
    ASSERT_NE(roll_frame, 0);
    spawn_at(530 * 200, 300 * 200, 0, 0);  // its opaque dot (3, 3) at (533, 303), on the panel
    popup_at(200, 200, 8);
    int gx = 0, gy = 0;  // a pixel of the popup's number
    while (getpixel(popups->image, gx, gy) == mask_color)
        if (++gx == popup_width) {
            gx = 0;
            ASSERT_LT(++gy, popup_height);
        }
    spawn_at((200 + gx - 3) * 200, (200 + gy - 3) * 200, 0, 0);  // dot (3, 3) under that pixel
    draw_overlays();
    EXPECT_EQ(getpixel(back_buffer, 533, 303), green);
    EXPECT_EQ(getpixel(back_buffer, 200 + gx, 200 + gy), white);
}

// The particles are put down pixel by pixel; what shows must be exactly the masked copy of the
// sprite's corner, wherever a particle stands, half out of the frame included.
TEST_F(OverlayPassTest, ParticlesShowWhatAMaskedCopyOfTheSpriteCornerShows) {
    const int spots[][2] = {{0, 0},     {-1, -1},   {-3, 200}, {-4, 200},  {637, 100},
                            {639, 479}, {640, 300}, {300, -3}, {300, 477}, {300, 480},
                            {-3, -3},   {638, -2},  {-2, 478}, {320, 240}, {321, 241}};
    for (const auto& spot : spots)
        spawn_at(spot[0] * 200, spot[1] * 200, 0, 0);
    // The reference: the same frame with the dashes and then each particle's masked copy.
    BITMAP* drawn = back_buffer;
    BITMAP* expected = create_bitmap(drawn->w, drawn->h);
    blit(drawn, expected, 0, 0, 0, 0, drawn->w, drawn->h);
    back_buffer = expected;
    draw_marker();
    back_buffer = drawn;
    for (const auto& spot : spots)
        masked_blit(particle_sprite, expected, 0, 0, spot[0], spot[1], 4, 4);

    ASSERT_EQ(roll_frame, 0);
    draw_overlays();
    EXPECT_TRUE(same_frame(back_buffer, expected));
    destroy_bitmap(expected);
}

TEST_F(OverlayPassTest, TheScorePanelIsDrawnOnlyWhileItRolls) {
    auto panel_drawn = [] { return same_region(back_buffer, 512, 288, score_panel, 0, 0, 96, 32); };
    score = 1;
    update_overlays();
    ASSERT_EQ(roll_frame, 1);
    for (int f = 1; f <= 7; ++f) {
        update_overlays();
        clear_to_color(back_buffer, makecol(0, 0, 0));
        draw_overlays();
        EXPECT_TRUE(panel_drawn()) << "frame " << f;
        erase_overlays();
    }
    update_overlays();  // frame 8 ends the roll
    ASSERT_EQ(roll_frame, 0);
    clear_to_color(back_buffer, makecol(0, 0, 0));
    draw_overlays();
    EXPECT_EQ(getpixel(back_buffer, 512, 288), makecol(0, 0, 0));
    EXPECT_EQ(getpixel(back_buffer, 600, 300), makecol(0, 0, 0));
}

}  // namespace

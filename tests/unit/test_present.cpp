// What reaches the screen: through whole games the screen shows back_buffer pixel for pixel
// after every present, although a present sends only what changed since the one before.
#include <cstring>
#include <string>

#include "frame/text.h"
#include "game/play.h"
#include "panels/clock.h"
#include "panels/score_panel.h"
#include "screens/title.h"
#include "test_game_world.h"

namespace {

using game_test::hold_keys;
using game_test::Rows;

// What the watch on present_frame saw.
struct Watch {
    int presents = 0;
    int wrong = 0;         // presents after which the screen differed from back_buffer
    int first_wrong = -1;  // the first of them, counted from 1
    int rolling = 0;       // presents while the score counter rolled
    int crowded = 0;       // presents with more than a thousand particles in flight
};
Watch watch;

bool screen_shows_back_buffer() {
    for (int y = 0; y < back_buffer->h; ++y)
        if (std::memcmp(screen->line[y], back_buffer->line[y], back_buffer->w * 2) != 0)
            return false;
    return true;
}

int live_particles() {
    int n = 0;
    for (Particle* p = particles; p; p = p->next)
        ++n;
    return n;
}

void check_present() {
    watch.presents += 1;
    if (!screen_shows_back_buffer()) {
        watch.wrong += 1;
        if (watch.first_wrong < 0)
            watch.first_wrong = watch.presents;
    }
    if (roll_frame != 0)
        watch.rolling += 1;
    if (live_particles() > 1000)
        watch.crowded += 1;
}

class Present : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        watch = Watch();
        test_platform::set_present_hook(check_present);
    }
    void TearDown() override {
        test_platform::set_present_hook(nullptr);
        Headless::TearDown();
    }

    // Fills the screen with a picture no frame of a game holds.
    static void scribble_screen() {
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x)
                putpixel(screen, x, y, makecol((x * 13) & 255, (y * 29) & 255, 77));
    }
};

void set_piece(std::initializer_list<int> colours) {
    piece_length = 0;
    for (int c : colours)
        piece[++piece_length] = c;
}

// A game as the tests script it: what stands on the board when the first piece starts, and the
// keys held at every step after that.
struct Game {
    const char* name;
    void (*set_up)();
    std::string (*keys)(int step);
    bool ends_by_overflow;
};
void PrintTo(const Game& g, std::ostream* out) {
    *out << g.name;
}

// Every cell of colour 1 but the three top cells of column 7, which the first piece (1, 1, 1)
// fills: the whole board bursts at once.
void full_board() {
    Rows rows(14, std::string(13, '1'));
    for (int level = 12; level <= 14; ++level)
        rows[14 - level][6] = '.';
    game_test::put_blocks(rows);
    set_piece({1, 1, 1});
}

// The piece's bottom 1 meets the 1 below, the 2 falls into the 2s, the 3s of column 8 fall onto
// column 9's: a chain of three.
void chain_of_three() {
    game_test::put_blocks({".......3", ".......33", ".....2123"});
    set_piece({1, 2, 1});
}

// A player who holds Down and now and then slides or cycles the piece.
std::string restless(int step) {
    unsigned seed = 2166136261u ^ static_cast<unsigned>(step) * 16777619u;
    seed = seed * 1103515245u + 12345u;
    const unsigned roll = (seed >> 16) % 32;
    std::string held = roll < 24 ? "D" : "";
    if (roll < 3)
        held += "L";
    else if (roll < 6)
        held += "R";
    else if (roll < 9)
        held += "U";
    return held;
}

// Drops the first piece at once, then leaves the game alone while the effects fly: Escape.
std::string quit_after_the_clear(int step) {
    return step < 20 ? "D" : step < 400 ? "" : "E";
}

// No key at all: the pieces pile up slowly in the middle until the game is over.
std::string pile_up(int) {
    return "";
}

const Game games[] = {
    {"FullBoardClearThenEscape", full_board, quit_after_the_clear, false},
    {"ChainThenPlayToGameOver", chain_of_three, restless, true},
    {"PiledUpWhileTheClockTurns", [] {}, pile_up, true},
};

class WholeGames : public Present, public ::testing::WithParamInterface<Game> {};

TEST_P(WholeGames, TheScreenShowsEveryFrameExactly) {
    const Game& g = GetParam();
    ticks = 4321;
    scribble_screen();  // the first frame of a game has to replace all of it
    game_test::script_keys([&](int poll) {
        if (poll == 1) {
            g.set_up();
            return;
        }
        hold_keys(poll > 20000 ? "E" : g.keys(poll - 1));
    });
    play_game();

    EXPECT_GT(watch.presents, 300);
    EXPECT_EQ(watch.wrong, 0) << "first at present " << watch.first_wrong << " of "
                              << watch.presents;
    EXPECT_EQ(landing_column != 0, g.ends_by_overflow) << "the game ended the other way";
    EXPECT_GT(watch.rolling, 0) << "the score should have rolled";
    if (g.set_up == full_board) {
        EXPECT_GT(watch.crowded, 0) << "the whole board's particles should have flown";
    }
    if (std::string(g.name) == "PiledUpWhileTheClockTurns") {
        EXPECT_GT(next_clock_tick, 366) << "the clock should have turned at least once";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeGames, ::testing::ValuesIn(games), game_test::CaseName());

// Two games in a row: the screen the first one leaves (cleared to black at its end, then the
// title's pictures) is all replaced by the second one's first frame.
TEST_F(Present, TheFirstFrameOfTheNextGameReplacesTheWholeScreen) {
    for (int round = 0; round < 2; ++round) {
        game_test::script_keys([](int poll) { hold_keys(poll < 60 ? "D" : "E"); });
        play_game();
        scribble_screen();
    }
    EXPECT_GT(watch.presents, 60);
    EXPECT_EQ(watch.wrong, 0) << "first at present " << watch.first_wrong;
}

// Rectangles at and beyond the edges of the frame: what lies inside is sent, nothing outside
// is touched, and a change nobody marked stays off the screen, which shows that the present
// no longer copies the whole frame.
TEST_F(Present, APresentSendsTheMarkedRectanglesOnly) {
    struct Case {
        int x, y, w, h;
    };
    const Case cases[] = {
        {300, 200, 4, 4},    {-3, -3, 8, 8},   {636, 476, 10, 10}, {-50, 100, 30, 10},
        {620, -20, 40, 500}, {0, 0, 640, 480}, {31, 15, 2, 2},     {0, 0, 0, 0},
    };
    const int paper = makecol(10, 20, 30);
    const int ink = makecol(250, 240, 0);
    const int unmarked = makecol(0, 200, 200);
    for (const Case& c : cases) {
        clear_to_color(back_buffer, paper);
        mark_all_changed();
        present_frame();
        rectfill(back_buffer, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1, ink);
        if (c.w > 0)
            mark_changed(c.x, c.y, c.w, c.h);
        // Far from the marked rectangle unless it covers the whole frame.
        const bool everywhere = c.w >= 640 && c.h >= 480;
        if (!everywhere)
            putpixel(back_buffer, 100, 400, unmarked);
        present_frame();
        const std::string where = std::to_string(c.x) + ", " + std::to_string(c.y);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                if (inside) {
                    ASSERT_EQ(getpixel(screen, x, y), ink) << where << ": pixel " << x << ", " << y;
                }
            }
        if (!everywhere) {
            EXPECT_EQ(getpixel(screen, 100, 400), paper) << where << ": unmarked change sent";
        }
        // Once marked as a whole, the frame goes whole.
        mark_all_changed();
        present_frame();
        EXPECT_TRUE(screen_shows_back_buffer()) << where;
    }
}

// The title's frame goes to the screen as a plain copy; the masked copy it replaced would show
// the very same picture, since the frame holds no pixel of the mask colour. Both text modes:
// the first title (opaque text cells) and the titles after a game (transparent text).
TEST_F(Present, TheTitleFrameIsWhatAMaskedCopyWouldShow) {
    const int mask = makecol(255, 0, 255);
    for (int mode : {0, -1}) {
        set_text_mode(mode);
        BITMAP* before = create_bitmap(640, 480);
        BITMAP* masked = create_bitmap(640, 480);
        int looks = 0, compared = 0, differing = 0, mask_pixels = 0;
        test_platform::set_keypressed_hook([&] {
            looks += 1;
            if (looks >= 3) {  // a pass has just put its frame on the screen
                blit(before, masked, 0, 0, 0, 0, 640, 480);
                draw_sprite(masked, back_buffer, 0, 0);
                differing += differing_pixels(masked, screen);
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x)
                        mask_pixels += getpixel(back_buffer, x, y) == mask;
                compared += 1;
            }
            blit(screen, before, 0, 0, 0, 0, 640, 480);
            if (looks == 40)
                test_platform::push_key((KEY_ESC << 8) | 27);
        });
        EXPECT_EQ(title_screen(), TitleChoice::quit);
        EXPECT_GT(compared, 30);
        EXPECT_EQ(differing, 0) << "text mode " << mode;
        EXPECT_EQ(mask_pixels, 0) << "text mode " << mode;
        destroy_bitmap(before);
        destroy_bitmap(masked);
    }
    set_text_mode(0);
}

}  // namespace

// The falling piece: its fall, sideways moves, riding on stacks, landing, Escape, and the colour
// cycle, observed per step through the keyboard poll and the frames it presents.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/piece.h"
#include "lifecycle/stop.h"
#include "test_game_world.h"

namespace {

using Keys = std::function<std::string(int step)>;
using game_test::hold_keys;
using game_test::script_keys;
using game_test::watch_steps;

// Where a frame shows the piece: its left edge and its bottom edge; x is -1 when nothing shows.
struct Seen {
    int x;
    int bottom;
};

constexpr int counter_colour = 1;  // the raw value the counter lines are drawn in

// The bounding box of what a frame shows on the board beyond the settled picture, leaving out
// the counter lines. Both are 16-bit memory bitmaps, read a row at a time.
Seen piece_in(BITMAP* frame) {
    constexpr int left = board_left, right = board_left + 13 * tile_size;
    int x0 = right, y1 = 0;
    for (int y = 0; y < 448; ++y) {
        const auto* shown = reinterpret_cast<const std::uint16_t*>(frame->line[y]);
        const auto* settled = reinterpret_cast<const std::uint16_t*>(field_layer->line[y]);
        if (std::memcmp(shown + left, settled + left, (right - left) * 2) == 0)
            continue;
        for (int x = left; x < right; ++x) {
            if (shown[x] == settled[x] || shown[x] == counter_colour)
                continue;
            x0 = std::min(x0, x);
            y1 = y + 1;
        }
    }
    return x0 == right ? Seen{-1, 0} : Seen{x0, y1};
}

struct Drop {
    std::vector<Seen> frames;               // frame of step i at index i - 1
    std::vector<std::vector<int>> colours;  // the piece as each step's poll finds it
    int polls = 0;
    int steps = 0;
    int landing = -1;
};

class DropPiece : public game_test::GameWorld {
   protected:
    void SetUp() override {
        GameWorld::SetUp();
        set_piece({1, 2, 3});
    }

    static void set_piece(const std::vector<int>& colours) {
        piece_length = static_cast<int>(colours.size());
        for (int i = 1; i <= piece_length; ++i)
            piece[i] = colours[i - 1];
    }

    // Drops the piece under the key script; `also` sees every step while it waits.
    static Drop run(const Keys& keys, const std::function<void(int)>& also = nullptr) {
        Drop d;
        script_keys([&](int step) {
            hold_keys(keys(step));
            d.colours.emplace_back(piece + 1, piece + 1 + piece_length);
        });
        watch_steps([&](int step) {
            d.frames.push_back(piece_in(screen));
            if (also)
                also(step);
        });
        drop_piece();
        d.polls = test_platform::poll_calls;
        d.steps = frames_run;
        d.landing = landing_column;
        return d;
    }

    // The same over stacks of the given (column, height).
    static Drop run_on(const std::vector<std::pair<int, int>>& stacks, const Keys& keys) {
        for (auto [column, h] : stacks)
            heights[column] = h;
        return run(keys);
    }

    static std::vector<int> xs(const Drop& d, size_t from, size_t count) {
        std::vector<int> out;
        for (size_t i = from; i < from + count && i < d.frames.size(); ++i)
            out.push_back(d.frames[i].x);
        return out;
    }
};

// Keys held on one step only, or from a step on, on top of what is held throughout.
Keys keys(std::string always, std::vector<std::pair<int, std::string>> at = {},
          std::vector<std::pair<int, std::string>> from = {}) {
    return [=](int step) {
        std::string held = always;
        for (const auto& [s, k] : at)
            if (s == step)
                held += k;
        for (const auto& [s, k] : from)
            if (step >= s)
                held += k;
        return held;
    };
}

TEST_F(DropPiece, FallsSmoothlyAndTruncatesTowardZeroAboveTheWindow) {
    // -94.3 pixels is -94: the bottom edge shows at 2, not 1.
    Drop slow = run(keys("", {{6, "E"}}));
    std::vector<int> bottoms;
    for (const Seen& s : slow.frames)
        bottoms.push_back(s.bottom);
    EXPECT_EQ(bottoms, (std::vector<int>{2, 4, 6, 7, 9, 11}));

    test_platform::reset();
    hold_keys("");
    frames_run = 0;
    frames_drawn = 0;
    std::vector<bool> blocks_in_order;
    std::vector<bool> counters_under;
    Drop fast = run(keys("D"), [&](int step) {
        if (step != 40)
            return;
        // Top block first, each block under the one before; the counter lines show.
        const int bottom = piece_in(screen).bottom;
        for (int l = 1; l <= 3; ++l)
            blocks_in_order.push_back(
                game_test::block_at(screen, 224, bottom - tile_size * (4 - l), piece[l]));
        int text_pixels = 0;
        for (int y = 12; y < 40; ++y)
            for (int x = 1; x < 200; ++x)
                text_pixels += getpixel(screen, x, y) == counter_colour;
        counters_under.push_back(text_pixels > 0);
    });
    bottoms.clear();
    ASSERT_EQ(fast.frames.size(), 78u);
    for (size_t i = 0; i < 5; ++i)
        bottoms.push_back(fast.frames[i].bottom);
    EXPECT_EQ(bottoms, (std::vector<int>{6, 12, 18, 23, 29}));
    EXPECT_EQ(blocks_in_order, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(counters_under, (std::vector<bool>{true}));
    for (const Seen& s : fast.frames)
        EXPECT_EQ(s.x, 224);

    // Landing places nothing: the board, the heights and the settled picture are as they were,
    // and the frame being composed is back to the settled picture.
    EXPECT_EQ(landing_column, 7);
    EXPECT_TRUE(std::all_of(board, board + cell_count + 1, [](int c) { return c == 0; }));
    EXPECT_EQ(heights[7], 0);
    EXPECT_TRUE(game_test::bare_at(field_layer, clean_layer, 32, 0, 416, 448));
    EXPECT_TRUE(same_pixels(back_buffer, field_layer));
}

TEST_F(DropPiece, EscapeBeforeTheFirstStepRunsNoStep) {
    key[KEY_ESC] = -1;
    landing_column = 5;
    drop_piece();
    EXPECT_EQ(landing_column, 0);
    EXPECT_EQ(test_platform::poll_calls, 0);
    EXPECT_EQ(frames_run, 0);
    EXPECT_EQ(frames_drawn, 0);
    EXPECT_EQ(test_platform::rest_calls, 0);
    int drawn = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            drawn += getpixel(screen, x, y) != makecol(0, 0, 0);
    EXPECT_EQ(drawn, 0) << "nothing is presented";
}

// What comes during the wait of one step of the fall: a press of a key too short to be seen
// held (it is only in the key buffer), or a request to stop the program.
struct InterruptCase {
    const char* name;
    std::function<void()> comes;
    int landing;  // 0: the fall ends before the next step
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << c.name;
}

class Interrupt : public DropPiece, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(Interrupt, EndsTheFallBeforeTheNextStep) {
    const InterruptCase& c = GetParam();
    Drop d = run(keys("D"), [&](int step) {
        if (step == 3)
            c.comes();
    });
    EXPECT_EQ(d.landing, c.landing);
    if (c.landing == 0) {
        EXPECT_EQ(d.steps, 3);
        EXPECT_EQ(d.polls, 3);
    }
    EXPECT_EQ(test_platform::waiting_keys(), 0) << "every step empties the key buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupt,
    ::testing::Values(
        InterruptCase{"escape_tap", [] { test_platform::push_key(escape_key); }, 0},
        InterruptCase{"stop_request", [] { request_stop(StopReason::close_button); }, 0},
        InterruptCase{"a_letter_does_nothing", [] { test_platform::push_key(a_key); }, 7}),
    game_test::CaseName());

struct LandingCase {
    const char* name;
    std::vector<std::pair<int, int>> stacks;  // (column, height)
    Keys keys;
    int landing;
    int polls;  // steps begun
    int steps;  // steps that reached the pacing
};

void PrintTo(const LandingCase& c, std::ostream* out) {
    *out << c.name;
}

class Landing : public DropPiece, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(Landing, EndsWithTheColumnOrZero) {
    const LandingCase& c = GetParam();
    Drop d = run_on(c.stacks, c.keys);
    EXPECT_EQ(d.landing, c.landing);
    EXPECT_EQ(d.polls, c.polls);
    EXPECT_EQ(d.steps, c.steps);
    EXPECT_EQ(frames_drawn, c.steps) << "a machine that keeps up draws every step";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Landing,
    ::testing::Values(
        // 1.7 pixels a step without keys, 5.7 with Down: the bottom edge reaches the floor at
        // 448 on step 264 or 79, and the landing step neither draws nor waits.
        LandingCase{"floor_without_keys", {}, keys(""), 7, 264, 263},
        LandingCase{"floor_with_down", {}, keys("D"), 7, 79, 78},
        LandingCase{"on_its_stack", {{7, 5}}, keys("D"), 7, 51, 50},
        // A full start column: the bottom edge is at 2 after one step, on its stack top at 0.
        LandingCase{"full_start_column", {{7, 14}}, keys(""), 7, 1, 0},
        // ...unless a move starts on that first step; riding on the full column holds the
        // piece at the top until it stands over column 6.
        LandingCase{"full_start_column_left_at_once", {{7, 14}}, keys("", {{1, "L"}}), 6, 271, 270},
        LandingCase{"escape_on_the_landing_step", {}, keys("D", {{79, "E"}}), 0, 79, 78},
        LandingCase{"escape_a_step_before", {}, keys("D", {{78, "E"}}), 0, 78, 78}),
    game_test::CaseName());

struct SlideCase {
    const char* name;
    std::vector<std::pair<int, int>> stacks;  // (column, height)
    Keys keys;
    std::vector<int> xs;  // the piece's x in the first frames
    int last_x;           // its x in the last frame
    int landing;
};

void PrintTo(const SlideCase& c, std::ostream* out) {
    *out << c.name;
}

class Slide : public DropPiece, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(Slide, MovesOneColumnInEightSteps) {
    const SlideCase& c = GetParam();
    Drop d = run_on(c.stacks, c.keys);
    ASSERT_FALSE(d.frames.empty());
    EXPECT_EQ(xs(d, 0, c.xs.size()), c.xs);
    EXPECT_EQ(d.frames.back().x, c.last_x);
    EXPECT_EQ(d.landing, c.landing);
    for (const Seen& s : d.frames) {
        EXPECT_GE(s.x, 32);
        EXPECT_LE(s.x, 416);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Slide,
    ::testing::Values(
        // One step of the key is enough for a whole column, 4 pixels a step.
        SlideCase{"left_once",
                  {},
                  keys("", {{1, "L"}}),
                  {220, 216, 212, 208, 204, 200, 196, 192, 192, 192},
                  192,
                  6},
        SlideCase{"right_once",
                  {},
                  keys("", {{1, "R"}}),
                  {228, 232, 236, 240, 244, 248, 252, 256, 256},
                  256,
                  8},
        // The test is strict: a neighbour whose stack top is level with the bottom edge (0)
        // refuses; one block lower lets the piece in.
        SlideCase{"level_neighbour_refuses",
                  {{6, 14}},
                  keys("D", {}, {{1, "L"}}),
                  {224, 224, 224},
                  224,
                  7},
        SlideCase{"neighbour_one_lower_accepts",
                  {{6, 13}},
                  keys("", {{1, "L"}}),
                  {220, 216, 212, 208, 204, 200, 196, 192, 192},
                  192,
                  6},
        // The opposite key reverses a move; moving left the Right test looks at the column
        // left, moving right the Left test looks left of the column left.
        SlideCase{
            "left_reversed", {}, keys("", {{1, "L"}, {3, "R"}}), {220, 216, 220, 224, 224}, 224, 7},
        SlideCase{"right_reversed",
                  {},
                  keys("", {{1, "R"}, {3, "L"}}),
                  {228, 232, 228, 224, 224},
                  224,
                  7},
        SlideCase{"right_not_reversed_past_a_full_column",
                  {{6, 14}},
                  keys("", {{1, "R"}, {3, "L"}}),
                  {228, 232, 236, 240, 244, 248, 252, 256, 256},
                  256,
                  8},
        // The walls: Left on column 1 and Right on column 13 start no visible move; with both
        // keys on column 13, Right wins and the piece stays.
        SlideCase{"left_wall", {}, keys("D", {}, {{1, "L"}}), {220}, 32, 1},
        SlideCase{"right_wall", {}, keys("D", {}, {{1, "R"}}), {228}, 416, 13},
        SlideCase{
            "both_keys_on_column_13", {}, keys("D", {}, {{1, "R"}, {50, "L"}}), {228}, 416, 13}),
    game_test::CaseName());

struct RideCase {
    const char* name;
    std::vector<std::pair<int, int>> stacks;  // (column, height)
    Keys keys;
    int ride_from, ride_to;  // steps whose frames show the bottom edge on the stack top, 128
    int landing;
    int polls;
};

void PrintTo(const RideCase& c, std::ostream* out) {
    *out << c.name;
}

class Ride : public DropPiece, public ::testing::WithParamInterface<RideCase> {};

TEST_P(Ride, RidesOnTheHigherStackWhileBetweenColumns) {
    const RideCase& c = GetParam();
    Drop d = run_on(c.stacks, c.keys);
    ASSERT_GE(d.frames.size(), static_cast<size_t>(c.ride_to));
    EXPECT_LT(d.frames[c.ride_from - 2].bottom, 128);
    for (int step = c.ride_from; step <= c.ride_to; ++step)
        EXPECT_EQ(d.frames[step - 1].bottom, 128) << "step " << step;
    EXPECT_EQ(d.landing, c.landing);
    EXPECT_EQ(d.polls, c.polls);
}

// With Down held the bottom edge is at 125 after step 22, so a move started on step 23 passes
// the test against a stack top of 128, and that step's fall meets the stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ride,
    ::testing::Values(
        // Onto a higher neighbour: it rides there and lands on the step it stands over it.
        RideCase{"onto_higher_left", {{6, 10}}, keys("D", {{23, "L"}}), 23, 29, 6, 30},
        RideCase{"onto_higher_right", {{8, 10}}, keys("D", {{23, "R"}}), 23, 29, 8, 30},
        // Off a higher stack: it rides on the stack it leaves, then falls on to the floor.
        RideCase{"off_higher_start", {{7, 10}}, keys("D", {{23, "L"}}), 23, 29, 6, 86}),
    game_test::CaseName());

struct CycleCase {
    const char* name;
    Keys keys;
    std::vector<int> cycle_steps;
};

void PrintTo(const CycleCase& c, std::ostream* out) {
    *out << c.name;
}

class Cycle : public DropPiece, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(Cycle, UpCyclesTheColoursEverySixSteps) {
    const CycleCase& c = GetParam();
    set_piece({1, 2, 3, 4});
    Drop d = run([&](int step) { return c.keys(step) + (step == 16 ? "E" : ""); });
    ASSERT_EQ(d.colours.size(), 16u);
    std::vector<int> cycled;
    for (int step = 1; step < 16; ++step)
        if (d.colours[step] != d.colours[step - 1]) {
            cycled.push_back(step);
            // One place up, the top colour to the bottom.
            std::vector<int> expected(d.colours[step - 1].begin() + 1, d.colours[step - 1].end());
            expected.push_back(d.colours[step - 1][0]);
            EXPECT_EQ(d.colours[step], expected) << "step " << step;
        }
    EXPECT_EQ(cycled, c.cycle_steps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cycle,
    ::testing::Values(CycleCase{"held", keys("U"), {1, 7, 13}},
                      CycleCase{
                          "pressed_again_too_soon", keys("", {{1, "U"}}, {{4, "U"}}), {1, 7, 13}},
                      CycleCase{"pressed_again_later", keys("", {{1, "U"}, {9, "U"}}), {1, 9}},
                      CycleCase{"not_pressed", keys("D"), {}}),
    game_test::CaseName());

}  // namespace

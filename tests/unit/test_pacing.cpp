// The paced loop: which steps draw, when it waits, when it gives up the backlog.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "frame/pacing.h"
#include "support/harness.h"

namespace {

struct Schedule {
    const char* name;
    std::vector<int> late;   // ticks that pass during each step's own logic
    std::string drawn;       // per step: D drawn, . undrawn
    std::vector<int> waits;  // per step: whether it had to wait for the next tick (1) or not (0)
};
void PrintTo(const Schedule& c, std::ostream* out) {
    *out << c.name;
}

// A step that does nothing, for the tests that look only at the clock.
void nothing() {}

class PacingTest : public Headless, public ::testing::WithParamInterface<Schedule> {};

TEST_P(PacingTest, DrawsWaitsAndCatchesUpByTheSchedule) {
    const Schedule& s = GetParam();
    Pacing pace;
    ticks = 100;
    start_pacing(pace);
    EXPECT_EQ(pace.step_tick, 100);
    std::string drawn;
    std::vector<int> waits;
    std::string calls;
    auto update = [&] { calls += 'U'; };
    auto frame = [&] { calls += 'F'; };
    auto erase = [&] { calls += 'E'; };
    for (int late : s.late) {
        ticks += late;
        int rests_before = test_platform::rest_calls;
        drawn += frame_due(pace) ? 'D' : '.';
        paced_step(pace, update, frame, erase);
        waits.push_back(test_platform::rest_calls > rests_before ? 1 : 0);
        // Every step leaves the loop on a tick that has not been run yet, or on the current one.
        EXPECT_LE(pace.step_tick, ticks);
    }
    EXPECT_EQ(drawn, s.drawn);
    EXPECT_EQ(waits, s.waits);
    int drawn_count = static_cast<int>(std::count(drawn.begin(), drawn.end(), 'D'));
    EXPECT_EQ(frames_drawn, drawn_count);
    EXPECT_EQ(frames_run, static_cast<int>(s.late.size()));
    // Update on every step; frame and erase only on drawn steps, in that order.
    std::string expected_calls;
    for (char d : drawn)
        expected_calls += d == 'D' ? "UFE" : "U";
    EXPECT_EQ(calls, expected_calls);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, PacingTest,
    ::testing::Values(
        // A machine that keeps up draws every step and waits after each.
        Schedule{"keeps_up", {0, 0, 0, 0}, "DDDD", {1, 1, 1, 1}},
        // A step that takes exactly one tick does not wait and still draws the next one.
        Schedule{"one_tick_step", {1, 0, 0}, "DDD", {0, 1, 1}},
        // Two ticks late: one undrawn step catches up.
        Schedule{"two_late", {2, 0, 0, 0}, "D.DD", {0, 0, 1, 1}},
        // Three late: exactly two undrawn steps, then a drawn one on the current tick.
        Schedule{"three_late", {3, 0, 0, 0, 0}, "D..DD", {0, 0, 0, 1, 1}},
        // Further behind: after two undrawn steps the backlog is given up.
        Schedule{"four_late", {4, 0, 0, 0, 0}, "D..DD", {0, 0, 0, 1, 1}},
        Schedule{"far_behind", {40, 0, 0, 0, 0}, "D..DD", {0, 0, 0, 1, 1}},
        // Late on undrawn steps too: at least one step in three still draws.
        Schedule{"always_late", {3, 3, 3, 3, 3, 3, 3}, "D..D..D", {0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Schedule>& info) { return std::string(info.param.name); });

TEST_F(Headless, BacklogGivenUpRestartsFromTheCurrentTick) {
    Pacing pace;
    ticks = 0;
    start_pacing(pace);
    ticks = 10;  // the first step ran ten ticks late
    for (int i = 0; i < 3; ++i)
        paced_step(pace, nothing, nothing, nothing);
    EXPECT_EQ(pace.step_tick, 10);
    EXPECT_EQ(pace.skip_count, 0);
}

TEST_F(Headless, WaitSleepsUntilTheNextTick) {
    Pacing pace;
    start_pacing(pace);
    paced_step(pace, nothing, nothing, nothing);
    // One wait on the tick, which lasts the 20 ms of virtual time until the tick moves.
    EXPECT_EQ(test_platform::tick_waits, 1);
    EXPECT_EQ(test_platform::virtual_ms, 20);
    EXPECT_EQ(pace.step_tick, 1);
    EXPECT_EQ(ticks, 1);
}

TEST_F(Headless, SecondHandlerSamplesAndResetsTheFrameCounters) {
    frames_drawn = 48;
    frames_run = 50;
    second_handler();
    EXPECT_EQ(fps, 48);
    EXPECT_EQ(rps, 50);
    EXPECT_EQ(frames_drawn, 0);
    EXPECT_EQ(frames_run, 0);
    frames_run = 3;  // a second in which nothing was drawn
    second_handler();
    EXPECT_EQ(fps, 0);
    EXPECT_EQ(rps, 3);
}

}  // namespace

// Clearing: removal and scoring, the fall of the blocks above, the cells listed for the next
// search, the bursts, and the pictures in the layers between the phases.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/clears.h"
#include "test_game_world.h"

namespace {

using game_test::block_at;
using game_test::Rows;
using game_test::watch_steps;

// Marks the cells where `marks` (a picture like the board's) holds 'x'.
void mark(const Rows& marks) {
    const int levels = static_cast<int>(marks.size());
    for (int r = 0; r < levels; ++r)
        for (int j = 0; j < static_cast<int>(marks[r].size()); ++j)
            if (marks[r][j] == 'x')
                marked[cell_at(j + 1, levels - r)] = 1;
}

// The marked cells in the order their blocks are removed: columns from the left, each from the
// bottom up.
std::vector<int> removal_order() {
    std::vector<int> cells;
    for (int c = 1; c <= column_count; ++c)
        for (int level = 1; level <= 14; ++level)
            if (marked[cell_at(c, level)])
                cells.push_back(cell_at(c, level));
    return cells;
}

template <typename T>
int list_length(const T* head) {
    int n = 0;
    for (; head; head = head->next)
        ++n;
    return n;
}

struct ClearCase {
    const char* name;
    Rows board;
    Rows marks;
    int chain;
    Rows after;
    std::vector<int> check_cells;  // where fallen blocks came to rest, in order
    int score;
    int steps;  // 14 growing, 14 shrinking, then 8 per block of the longest fall (at least 1)
};

void PrintTo(const ClearCase& c, std::ostream* out) {
    *out << c.name;
}

class ResolveClears : public game_test::GameWorld,
                      public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ResolveClears, RemovesScoresAndClosesUpEachColumn) {
    const ClearCase& c = GetParam();
    game_test::put_blocks(c.board);
    mark(c.marks);
    chain = c.chain;
    const std::vector<int> removed = removal_order();
    int popups_seen = -1, particles_seen = -1;
    std::vector<std::pair<int, int>> popup_offsets;  // popup corner less its cell's, oldest first
    watch_steps([&](int step) {
        if (step != 15)
            return;  // the first shrinking step: every effect made, moved once
        popups_seen = list_length(popups);
        particles_seen = list_length(particles);
        std::vector<const Popup*> newest_first;
        for (const Popup* p = popups; p; p = p->next)
            newest_first.push_back(p);
        for (size_t i = 0; i < newest_first.size() && i < removed.size(); ++i) {
            const Popup* p = newest_first[newest_first.size() - 1 - i];
            popup_offsets.emplace_back(p->x - cell_x(removed[i]), p->y - cell_y(removed[i]));
        }
    });

    resolve_clears();

    EXPECT_EQ(game_test::board_rows(14), game_test::whole_board(c.after));
    for (int col = 1; col <= column_count; ++col) {
        int h = 0;
        while (h < 14 && board[cell_at(col, h + 1)])
            ++h;
        EXPECT_EQ(heights[col], h) << "column " << col;
    }
    EXPECT_EQ(std::vector<int>(check_cells + 1, check_cells + 1 + check_count), c.check_cells);
    EXPECT_TRUE(std::all_of(marked, marked + cell_count + 1, [](int m) { return m == 0; }));
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(frames_run, c.steps);
    EXPECT_EQ(popups_seen, static_cast<int>(removed.size()));
    EXPECT_EQ(particles_seen, 8 * static_cast<int>(removed.size()));
    // One popup per block, made in removal order, each at the same place on its cell.
    ASSERT_EQ(popup_offsets.size(), removed.size());
    for (const auto& offset : popup_offsets)
        EXPECT_EQ(offset, popup_offsets.front());
    // The settled picture shows the board as it now is, and the frame matches it.
    for (int n = 1; n <= cell_count; ++n) {
        if (board[n])
            EXPECT_TRUE(block_at(field_layer, cell_x(n), cell_y(n), board[n])) << "cell " << n;
        else
            EXPECT_TRUE(game_test::bare_at(field_layer, clean_layer, cell_x(n), cell_y(n)))
                << "cell " << n;
    }
    EXPECT_TRUE(same_pixels(back_buffer, field_layer, 32, 0, 416, 448));
    EXPECT_TRUE(same_pixels(screen, back_buffer));
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ResolveClears,
    ::testing::Values(
        // From the bottom: removed, kept A, removed, kept B. A falls one block, B two, and B
        // ends on A; A's cell is listed first.
        ClearCase{"removed_kept_removed_kept",
                  {"............4", "............2", "............3", "............2"},
                  {"", "............x", "", "............x"},
                  1,
                  {"............4", "............3"},
                  {182, 181},
                  16,
                  44},
        // Each column closes up on its own; a column with nothing removed keeps its blocks.
        ClearCase{"group_across_columns",
                  {"2..", "31.", "113"},
                  {"...", ".x.", "xx."},
                  1,
                  {"2..", "3.3"},
                  {14, 13},
                  3,
                  36},
        ClearCase{"group_on_top", {"1", "1", "3"}, {"x", "x", ""}, 1, {"3"}, {}, 2, 29},
        // 8 points a block at the third chain step.
        ClearCase{"colour2_third_chain_step", {"222"}, {"xxx"}, 3, {}, {}, 72, 29},
        // A fall of six blocks takes 48 steps of 4 pixels.
        ClearCase{"long_fall",
                  {"1", "4", "4", "4", "4", "4", "4"},
                  {"", "x", "x", "x", "x", "x", "x"},
                  2,
                  {"1"},
                  {14},
                  24,
                  76},
        // Nothing marked: both burst animations still play and the fall ends after one step.
        ClearCase{"nothing_marked", {"12", "21"}, {}, 1, {"12", "21"}, {}, 0, 29}),
    game_test::CaseName());

class ClearPictures : public game_test::GameWorld {
   protected:
    // Whether the frame shows a burst as the square at cell n's corner + inset, side `side`,
    // and not beside it.
    static bool burst_at(BITMAP* frame, int n, int inset, int side) {
        const int x = cell_x(n) + inset, y = cell_y(n) + inset;
        for (int py = y; py < y + side; ++py)
            for (int px = x; px < x + side; ++px)
                if (getpixel(frame, px, py) != game_test::burst_colour())
                    return false;
        for (int i = 0; i < side; ++i)
            for (auto [px, py] :
                 {std::pair{x - 1, y + i}, {x + side, y + i}, {x + i, y - 1}, {x + i, y + side}})
                if (getpixel(frame, px, py) == game_test::burst_colour())
                    return false;
        return true;
    }

    static int pixels_of(BITMAP* bmp, int colour, int x, int y, int w, int h) {
        int n = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                n += getpixel(bmp, px, py) == colour;
        return n;
    }

    static bool bare(int n) {
        return game_test::bare_at(field_layer, clean_layer, cell_x(n), cell_y(n));
    }
};

TEST_F(ClearPictures, LayersAndFramesBetweenThePhases) {
    // Column 13 from the bottom: removed (colour 2), A (3), removed (2), B (4).
    game_test::put_blocks({"............4", "............2", "............3", "............2"});
    marked[182] = marked[180] = 1;
    std::vector<int> bad_steps;
    watch_steps([&](int step) {
        bool ok = same_pixels(back_buffer, field_layer, 32, 0, 416, 448);
        auto bursts = [&](int inset, int side) {
            return burst_at(screen, 182, inset, side) && burst_at(screen, 180, inset, side);
        };
        const bool all_settled =
            block_at(field_layer, 416, 416, 2) && block_at(field_layer, 416, 384, 3) &&
            block_at(field_layer, 416, 352, 2) && block_at(field_layer, 416, 320, 4);
        const bool removed_gone = bare(182) && bare(180) && block_at(field_layer, 416, 384, 3) &&
                                  block_at(field_layer, 416, 320, 4);
        const bool all_lifted = bare(182) && bare(181) && bare(180) && bare(179);
        if (step == 1) {
            // A 3-pixel burst in the middle of each cell; the block shows around it.
            ok = ok && bursts(14, 3) && all_settled &&
                 getpixel(screen, 420, 420) == getpixel(field_layer, 420, 420);
        } else if (step == 14) {
            ok = ok && bursts(-6, 44) && all_settled;
        } else if (step == 15) {
            ok = ok && bursts(-6, 44) && removed_gone;
        } else if (step == 28) {
            ok = ok && bursts(14, 3) && removed_gone;
        } else if (step > 28) {
            // The fall, 4 pixels a step: A stops after one block, B after two.
            const int k = step - 28;
            ok = ok && all_lifted && block_at(screen, 416, 384 + std::min(4 * k, 32), 3) &&
                 block_at(screen, 416, 320 + std::min(4 * k, 64), 4) &&
                 pixels_of(screen, game_test::burst_colour(), 0, 0, 640, 480) == 0;
        }
        if (!ok)
            bad_steps.push_back(step);
    });
    resolve_clears();
    EXPECT_EQ(frames_run, 44);
    EXPECT_EQ(bad_steps, std::vector<int>{});
    EXPECT_TRUE(block_at(field_layer, 416, 416, 3));
    EXPECT_TRUE(block_at(field_layer, 416, 384, 4));
    EXPECT_TRUE(bare(180) && bare(179));
}

TEST_F(ClearPictures, CounterLinesLieOverTheBurstsAndVanishDuringTheFall) {
    // Column 1 full; its top and bottom blocks go, so the twelve between fall one block.
    Rows column;
    for (int level = 14; level >= 1; --level)
        column.push_back(level % 2 ? "1" : "2");
    game_test::put_blocks(column);
    marked[1] = marked[14] = 1;
    int text_over_burst = -1, text_during_fall = -1;
    watch_steps([&](int step) {
        // The top cell's burst at its largest reaches from (26, -6) to (69, 37).
        if (step == 14)
            text_over_burst = pixels_of(screen, 1, 26, 0, 44, 38);
        if (step == 29)
            text_during_fall = pixels_of(screen, 1, 1, 0, 200, 40);
    });
    resolve_clears();
    EXPECT_GT(text_over_burst, 0);
    EXPECT_EQ(text_during_fall, 0);
    EXPECT_EQ(std::vector<int>(check_cells + 1, check_cells + 1 + check_count),
              (std::vector<int>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
}

// An empty call still plays both bursts and one drawn step of the fall. Its three loops share
// one pacing: a late last step of one animation leaves the first two steps of the next undrawn,
// and the fall ends only on a drawn step.
TEST_F(ClearPictures, EmptyCallTakesTwentyNineStepsAndSharesItsPacing) {
    resolve_clears();
    EXPECT_EQ(frames_run, 29);
    EXPECT_EQ(frames_drawn, 29);
    EXPECT_EQ(check_count, 0);
    EXPECT_TRUE(same_pixels(back_buffer, field_layer));

    frames_run = 0;
    frames_drawn = 0;
    watch_steps([&](int step) {
        if (step == 14 || step == 28)
            ticks += 3;  // the step ran three ticks late
    });
    resolve_clears();
    // Steps 15, 16, 29 and 30 undrawn; the fall ends on step 31.
    EXPECT_EQ(frames_run, 31);
    EXPECT_EQ(frames_drawn, 27);
}

// Each frame stretches the burst once and copies it onto the cells; without room for that copy
// every burst is stretched onto its cell. Both draw the same frames, with the game's own burst
// image (masked circles) over cells at every edge of the board, the top row's bursts clipped.
TEST_F(ClearPictures, BurstsCopiedFromOneStretchLookAsStretchedOntoEachCell) {
    clear_to_color(burst_sprite, makecol(255, 0, 255));
    circlefill(burst_sprite, 16, 16, 16, makecol(255, 0, 0));
    circlefill(burst_sprite, 16, 16, 12, makecol(255, 255, 0));
    circlefill(burst_sprite, 16, 16, 8, makecol(255, 255, 255));
    static std::vector<std::vector<unsigned short>> frames;
    test_platform::set_present_hook([] {
        std::vector<unsigned short> frame;
        for (int y = 0; y < 480; ++y) {
            const auto* row = reinterpret_cast<const unsigned short*>(back_buffer->line[y]);
            frame.insert(frame.end(), row, row + 640);
        }
        frames.push_back(frame);
    });
    std::vector<std::vector<unsigned short>> runs[2];
    for (int fallback = 0; fallback < 2; ++fallback) {
        free_overlays();
        game_test::clear_game_board();
        score = 0;
        blit(clean_layer, field_layer, 0, 0, 0, 0, 640, 480);
        blit(clean_layer, back_buffer, 0, 0, 0, 0, 640, 480);
        init_overlays();
        std::srand(7);  // the same particles
        Rows column(14, std::string("3..........42"));
        column[0] = "3...........2";
        game_test::put_blocks(column);
        mark(Rows(14, std::string("x...........x")));
        frames.clear();
        if (fallback)
            test_platform::fail_bitmap_at(1);  // the room for the stretched burst
        ticks = 0;
        resolve_clears();
        runs[fallback] = frames;
    }
    test_platform::set_present_hook(nullptr);
    EXPECT_GT(runs[0].size(), 28u);
    EXPECT_TRUE(runs[0] == runs[1]);
}

}  // namespace

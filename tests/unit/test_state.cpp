// Cell numbering, pixel mapping, the weighted draw and the piece generator.
#include <cstdlib>
#include <set>
#include <vector>

#include "state/state.h"
#include "support/harness.h"

namespace {

// A seed whose first rand() % modulus is `wanted`, so a draw can be aimed at one value.
unsigned seed_for(int wanted, int modulus) {
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        if (std::rand() % modulus == wanted)
            return seed;
    }
}

TEST(PickWeighted, MapsEachDrawOfTheGameTable) {
    // Weights 1, 1, 2, 4: colours 1 and 2 an eighth each, 3 a quarter, 4 a half.
    const int expected[8] = {1, 2, 3, 3, 4, 4, 4, 4};
    ASSERT_EQ(weight_total, 8);
    for (int r = 0; r < 8; ++r) {
        std::srand(seed_for(r, 8));
        EXPECT_EQ(pick_weighted(color_weights, weight_total), expected[r]) << "r = " << r;
    }
}

TEST(PickWeighted, NeverReturnsAnIndexOfWeightZero) {
    // A first entry of 0: r = 0, the first partial sum, already belongs to index 2.
    const int weights[4] = {0, 0, 3, 1};
    const int expected[4] = {2, 2, 2, 3};
    for (int r = 0; r < 4; ++r) {
        std::srand(seed_for(r, 4));
        EXPECT_EQ(pick_weighted(weights, 4), expected[r]) << "r = " << r;
    }
    const int middle_zero[4] = {0, 1, 0, 1};
    std::srand(seed_for(1, 2));
    EXPECT_EQ(pick_weighted(middle_zero, 2), 3);
}

// A game's first piece and its preview, top block first, for a few seeds of the C library's
// rand(): each piece is its length (rand() % 5 + 3), then one weighted draw per block from the
// top, so the preview starts right after the piece's last draw.
TEST(PieceGenerator, FirstPieceAndPreviewOfRecordedSeeds) {
    struct Recorded {
        unsigned seed;
        std::vector<int> piece, preview;
    };
    const Recorded cases[] = {
        {1, {4, 2, 3, 2, 4, 3}, {2, 4, 3, 3, 3}},
        {2, {4, 4, 4}, {3, 1, 4, 2}},
        {8, {1, 3, 4, 4}, {4, 4, 2, 2, 4, 4}},
        {1000, {3, 2, 4}, {4, 3, 3, 4, 4, 3, 3}},
    };
    for (const Recorded& c : cases) {
        SCOPED_TRACE(c.seed);
        std::srand(c.seed);
        int first[8] = {0}, second[8] = {0};
        int first_length = 0, second_length = 0;
        generate_piece(first, first_length);
        generate_piece(second, second_length);
        EXPECT_EQ(std::vector<int>(first + 1, first + 1 + first_length), c.piece);
        EXPECT_EQ(std::vector<int>(second + 1, second + 1 + second_length), c.preview);
        EXPECT_EQ(first[0], 0);
        EXPECT_EQ(second[0], 0);
    }
}

TEST(PieceGenerator, LengthsRunFromThreeToSeven) {
    std::set<int> lengths;
    std::srand(7);
    for (int n = 0; n < 500; ++n) {
        int colours[8];
        int length = 0;
        generate_piece(colours, length);
        ASSERT_GE(length, 3);
        ASSERT_LE(length, 7);
        lengths.insert(length);
    }
    EXPECT_EQ(lengths, (std::set<int>{3, 4, 5, 6, 7}));
    // Even the very first piece of a game can be seven blocks long.
    std::srand(seed_for(4, 5));
    int colours[8];
    int length = 0;
    generate_piece(colours, length);
    EXPECT_EQ(length, 7);
}

TEST(CellMapping, CellsMapToColumnsLevelsAndPixels) {
    struct Case {
        int cell, column, row, level, x, y;
    };
    const Case cases[] = {
        {1, 1, 0, 14, 32, 0},     // top of column 1
        {14, 1, 13, 1, 32, 416},  // its bottom
        {15, 2, 0, 14, 64, 0},    // top of column 2
        {28, 2, 13, 1, 64, 416},    {100, 8, 1, 13, 256, 32},
        {182, 13, 13, 1, 416, 416},  // bottom of column 13
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_column(c.cell), c.column) << c.cell;
        EXPECT_EQ(cell_row(c.cell), c.row) << c.cell;
        EXPECT_EQ(cell_level(c.cell), c.level) << c.cell;
        EXPECT_EQ(cell_x(c.cell), c.x) << c.cell;
        EXPECT_EQ(cell_y(c.cell), c.y) << c.cell;
        EXPECT_EQ(cell_at(c.column, c.level), c.cell) << c.cell;
    }
}

TEST(CellMapping, StackTopsAndThePreview) {
    int saved = heights[5];
    heights[5] = 14;
    EXPECT_EQ(stack_top(5), 0);
    heights[5] = 0;
    EXPECT_EQ(stack_top(5), 448);
    heights[5] = 3;
    EXPECT_EQ(stack_top(5), 352);
    heights[5] = saved;
    // The walls beside the board read as empty columns.
    EXPECT_EQ(stack_top(0), 448);
    EXPECT_EQ(stack_top(14), 448);
    EXPECT_EQ(preview_x(), 512);
    EXPECT_EQ(column_x(13), 416);
    EXPECT_EQ(level_y(14), 0);
}

}  // namespace

// Cell numbering, pixel mapping, the weighted draw and the piece generator.
#include <cstdlib>
#include <set>

#include "data/game_data.h"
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

void use_game_tables() {
    const int weights[5] = {0, 1, 1, 2, 4};
    for (int i = 0; i < 5; ++i)
        color_weights[i] = weights[i];
    weight_total = 8;
}

TEST(PickWeighted, MapsEachDrawOfTheGameTable) {
    const int weights[5] = {0, 1, 1, 2, 4};
    const int expected[8] = {1, 2, 3, 3, 4, 4, 4, 4};
    for (int r = 0; r < 8; ++r) {
        std::srand(seed_for(r, 8));
        EXPECT_EQ(pick_weighted(weights, 8), expected[r]) << "r = " << r;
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

TEST(PieceGenerator, DrawsTheLengthThenTheColoursFromTheTop) {
    use_game_tables();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        int length = std::rand() % 5 + 3;
        int colours[8] = {0};
        const int map[8] = {1, 2, 3, 3, 4, 4, 4, 4};
        for (int i = 1; i <= length; ++i)
            colours[i] = map[std::rand() % 8];
        int after = std::rand();

        std::srand(seed);
        int got[8] = {0};
        int got_length = 0;
        generate_piece(got, got_length);
        ASSERT_EQ(got_length, length) << "seed " << seed;
        for (int i = 1; i <= length; ++i)
            EXPECT_EQ(got[i], colours[i]) << "seed " << seed;
        EXPECT_EQ(got[0], 0);
        // Exactly 1 + length values of the sequence are used.
        EXPECT_EQ(std::rand(), after) << "seed " << seed;
    }
}

TEST(PieceGenerator, LengthsRunFromThreeToSeven) {
    use_game_tables();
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

TEST_F(Headless, BlockImagesComeFromTheColourTable) {
    const int sprites[5] = {0, 13, 24, 27, 32};
    for (int i = 0; i < 5; ++i)
        color_sprite[i] = sprites[i];
    const int objects[5] = {0, 67, 78, 81, 86};
    for (int colour = 1; colour <= 4; ++colour)
        EXPECT_EQ(block_sprite(colour), static_cast<RLE_SPRITE*>(game_data[objects[colour]].dat));
}

}  // namespace

// Finding the groups that clear: sizes against each colour's minimum, which cells touch, and
// how the listed cells seed the search.
#include <string>
#include <utility>
#include <vector>

#include "game/groups.h"
#include "test_game_world.h"

namespace {

using game_test::Rows;

struct GroupCase {
    const char* name;
    Rows board;                                // the lowest rows, as in put_blocks
    std::vector<std::pair<int, int>> seeds;    // (column, level) of each listed cell, in order
    Rows marks;                                // 'x' where the cell ends up marked
    std::vector<std::pair<int, int>> loose{};  // extra (cell, colour) anywhere on the board
    std::vector<int> loose_seeds{};            // cells listed after the seeds
};

void PrintTo(const GroupCase& g, std::ostream* out) {
    *out << g.name;
}

class FindGroups : public Headless, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(FindGroups, MarksEveryListedGroupThatIsLargeEnough) {
    const GroupCase& g = GetParam();
    game_test::set_game_values();
    game_test::put_blocks(g.board);
    for (auto [cell, colour] : g.loose)
        board[cell] = colour;
    for (auto [c, level] : g.seeds)
        check_cells[++check_count] = cell_at(c, level);
    for (int cell : g.loose_seeds)
        check_cells[++check_count] = cell;
    std::vector<int> colours(board, board + cell_count + 1);

    find_groups();

    std::vector<int> expected(cell_count + 1, 0);
    const int levels = static_cast<int>(g.marks.size());
    for (int r = 0; r < levels; ++r)
        for (int j = 0; j < static_cast<int>(g.marks[r].size()); ++j)
            if (g.marks[r][j] == 'x')
                expected[cell_at(j + 1, levels - r)] = 1;
    EXPECT_EQ(std::vector<int>(marked, marked + cell_count + 1), expected);
    EXPECT_EQ(check_count, 0);
    EXPECT_EQ(std::vector<int>(board, board + cell_count + 1), colours) << "the board is only read";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, FindGroups,
    ::testing::Values(
        // Each colour's minimum clears; one block fewer does not.
        GroupCase{"colour1_pair", {"11"}, {{1, 1}}, {"xx"}},
        GroupCase{"colour1_single", {"1"}, {{1, 1}}, {}},
        GroupCase{"colour2_three", {"2", "2", "2"}, {{1, 3}}, {"x", "x", "x"}},
        GroupCase{"colour2_two", {"2", "2"}, {{1, 1}}, {}},
        GroupCase{"colour3_four_bent", {"3.", "33", ".3"}, {{2, 1}}, {"x.", "xx", ".x"}},
        GroupCase{"colour3_three", {"3.", "33"}, {{1, 1}}, {}},
        GroupCase{"colour4_six", {"444", "444"}, {{2, 1}}, {"xxx", "xxx"}},
        GroupCase{"colour4_five", {"444", "44."}, {{1, 1}}, {}},
        // Only the four sides connect, and only blocks of the seed's colour.
        GroupCase{"corner_contact", {"1.", ".1"}, {{1, 2}, {2, 1}}, {}},
        GroupCase{"other_colour_between", {"121"}, {{1, 1}, {3, 1}}, {}},
        GroupCase{"mixed_neighbours", {"2..", "112"}, {{1, 1}}, {"...", "xx."}},
        // Several listed cells of one group mark it once; a small group stays small however
        // often it is seeded.
        GroupCase{"many_seeds_one_group",
                  {"4444", "44.."},
                  {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}, {4, 2}},
                  {"xxxx", "xx.."}},
        GroupCase{"many_seeds_small_group", {"333"}, {{1, 1}, {2, 1}, {3, 1}}, {}},
        // Two groups of one colour are judged apart.
        GroupCase{"two_groups_one_colour", {"3333.333"}, {{1, 1}, {8, 1}}, {"xxxx...."}},
        // A group that no listed cell reaches is left alone.
        GroupCase{"unlisted_group", {"11.2", "11.2"}, {{4, 1}}, {}},
        GroupCase{"nothing_listed", {"11"}, {}, {}},
        // The bottom of one column and the top of the next are numbered one apart but do not
        // touch.
        GroupCase{"column_wrap", {}, {}, {}, {{14, 1}, {15, 1}, {42, 1}, {43, 1}}, {14, 43}}),
    game_test::CaseName());

// Cells 13 and 14 (the foot of column 1) and 15 (the top of column 2) make a group of two, not
// three: colour 2 does not clear it, colour 1 clears the pair and leaves 15.
TEST_F(Headless, ColumnWrapCellsDoNotJoinAGroup) {
    game_test::set_game_values();
    for (int colour : {1, 2}) {
        game_test::clear_game_board();
        board[13] = board[14] = board[15] = colour;
        check_cells[1] = 14;
        check_count = 1;
        find_groups();
        EXPECT_EQ(marked[13], colour == 1 ? 1 : 0);
        EXPECT_EQ(marked[14], colour == 1 ? 1 : 0);
        EXPECT_EQ(marked[15], 0);
    }
}

}  // namespace

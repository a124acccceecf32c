#include "game/groups.h"

#include "state/state.h"

namespace {

// The four neighbours of a cell in the order they are tried: left, above, below, right.
// Writes them into `out` and returns how many exist on the board.
int neighbours(int n, int out[4]) {
    int count = 0;
    if (n - column_cells > 0)
        out[count++] = n - column_cells;
    if ((n - 1) % column_cells != 0)
        out[count++] = n - 1;  // not in the top row
    if ((n + 1) % column_cells != 1)
        out[count++] = n + 1;  // not in the bottom row
    if (n + column_cells <= cell_count)
        out[count++] = n + column_cells;
    return count;
}

bool listed(const int* cells, int size, int m) {
    for (int j = 1; j <= size; ++j)
        if (cells[j] == m)
            return true;
    return false;
}

}  // namespace

void find_groups() {
    int group_cells[cell_count + 2];  // from index 1, room for 183 cells
    for (int i = 1; i <= check_count; ++i) {
        const int seed = check_cells[i];
        if (marked[seed])
            continue;  // already in a group marked by this call
        group_cells[1] = seed;
        int group_size = 1;
        // Breadth-first: the list is the queue, expanded in order and never shortened.
        for (int k = 1; k <= group_size; ++k) {
            const int cell = group_cells[k];
            int near[4];
            const int count = neighbours(cell, near);
            for (int j = 0; j < count; ++j) {
                const int m = near[j];
                if (board[m] == board[cell] && marked[m] == 0 &&
                    !listed(group_cells, group_size, m)) {
                    group_size += 1;
                    group_cells[group_size] = m;
                }
            }
        }
        if (group_size >= group_min[board[seed]])
            for (int j = 1; j <= group_size; ++j)
                marked[group_cells[j]] = 1;
    }
    check_count = 0;
}

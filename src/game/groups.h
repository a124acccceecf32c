// Finding the groups that are large enough to clear.
#pragma once

// Marks every large enough group that holds a cell of check_cells; empties the list.
void find_groups();

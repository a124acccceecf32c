// Bursting the marked groups, scoring them, and letting the blocks above fall.
#pragma once

void resolve_clears();

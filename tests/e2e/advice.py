"""What the program's start-up lines tell the player to do on Linux, as the tests expect them
to begin: what is wrong and what to do, before the detail in parentheses."""

FRESH = "install the game again, from its package or its tarball"
MISSING = f"ku32.dat is missing beside chromafall: {FRESH}"
DAMAGED = f"ku32.dat beside chromafall is damaged: take a fresh copy: {FRESH}"
TAKEN = f"something else has taken the name ku32.dat beside chromafall: move it away, then {FRESH}"
UNREACHED = ("the game cannot reach the display: start it from a terminal of the desktop it is to "
             "show on")

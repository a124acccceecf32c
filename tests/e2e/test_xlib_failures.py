"""An allocation failing inside the X library (libxcb, under Xlib) while the game runs, with the
X server still there: the program ends with exit code 1 and one line that names a failure in
Xlib, not a lost display (or it plays on, where the library copes). The allocations are counted
by a run to the title screen; each case fails one of the library's allocations after that, which
the events of a few key presses make."""

import signal
import time

from harness import WaitTimeout, fail_alloc_path, wait_until

OUT_OF_MEMORY = "chromafall: Xlib failed on the connection to the display: out of memory"


def test_failed_allocation_in_xlib_is_named(e2e):
    server = e2e.xserver()
    preload = {"CHROMAFALL_FAIL_IN": "libxcb.so", "LD_PRELOAD": str(fail_alloc_path())}
    count_file = e2e.tmp / "count"
    game = e2e.start_game(server, env={**preload, "CHROMAFALL_ALLOC_COUNT": str(count_file)})
    game.wait_title()
    game.signal(signal.SIGTERM)
    assert game.wait_exit(10) is not None, "the counting run did not end"
    count = int(count_file.read_text() or 0) if count_file.exists() else 0
    assert count > 0, "libxcb's allocations could not be counted"
    print(f"libxcb makes {count} allocations up to the title screen and out")

    # A failure the library takes in its stride (the program plays on) is no fault; one that
    # ends the program must be named. At least one of the cases must end it.
    ended = []
    for extra in (20, 60, 100, 200, 400):
        at = count + extra
        game = e2e.start_game(server, env={**preload, "CHROMAFALL_FAIL_AT": str(at)})
        wait_until(lambda: game.shown() or not game.running(), 20, "window or end",
                   found=game.describe)

        # Input makes events, and each event the library reads is an allocation of its own.
        def keys_until_exit():
            if game.running():
                server.pointer_to(100, 100)
                server.pointer_to(320, 240)
                server.key("shift", seconds=0)
                time.sleep(0.05)
            return not game.running()

        try:
            wait_until(keys_until_exit, 30, "end of the program", interval=0)
        except WaitTimeout:
            print(f"allocation {at}: the program plays on after 30 s of input")
            game.stop()
            continue
        ended.append(at)
        game.check_exit(1, OUT_OF_MEMORY, 5, f"allocation {at} of libxcb fails")
    assert ended, "no failed allocation of libxcb ended the program"

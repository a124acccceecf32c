"""XCB gives up on the connection when it has no memory for a reply, and the thread waiting
inside Xlib for that reply then waits for ever, under Allegro's lock, with nothing left to tell
Xlib. A preloaded XSync plays that part at its Nth call, for each of the calls up to the title
screen: the program ends within seconds by itself, with exit code 1 and Xlib's out-of-memory
line. A call that comes only after the title is drawn may meet the title first."""

import signal

from harness import build_path, run_cases, wait_until

CALLS = list(range(1, 9))
LINE = "chromafall: Xlib failed on the connection to the display: out of memory\n"


def one_run(e2e, server, call):
    """'ends' when the program ended by itself before its title, else 'title', with its exit
    code and what it wrote."""
    env = {"LD_PRELOAD": str(build_path("tests", "libxcb_gives_up.so")),
           "CHROMAFALL_GIVE_UP_AT": str(call)}
    game = e2e.start_game(server, env=env)
    wait_until(lambda: game.on_title() or not game.running(), 20, "the title or the end",
               found=game.describe)
    if game.running():
        game.signal(signal.SIGTERM)
        return "title", game.wait_exit(10), game.stderr()
    return "ends", game.wait_exit(5), game.stderr()


def test_a_connection_given_up_ends_the_program(e2e):
    results = run_cases(e2e, CALLS, 4, lambda server, call: one_run(e2e, server, call))
    wrong = [f"  XSync {call}: {result}" for call, result in results
             if result[1:] != (1, LINE) and result != ("title", 0, "")]
    ended = [call for call, result in results if result[0] == "ends"]
    assert not wrong and 1 in ended, (
        "expected each run to end by itself with exit code 1 and Xlib's out-of-memory line (or, "
        f"past the last call before the title, to play on); ended by itself: {ended}\n"
        + "\n".join(wrong))

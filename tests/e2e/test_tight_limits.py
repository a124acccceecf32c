"""Tight memory and stack: the program under `ulimit -v` from 16 MB upward, under `ulimit -s`
from 32 KB upward, and with each of its own allocations (counted by a run to the title screen)
made to fail in turn by a preloaded allocator. Every run either plays (the title screen shows,
and SIGTERM then ends it with code 0) or refuses with exit code 1 and one line of its own on
stderr; never an uncaught exception, an abort, a crash or a hang. Then each of Allegro's own
allocations up to the title screen fails in turn (among them those of its lookup of every
driver's name, which once left the program in a loop), and a sample of all the process's
allocations, the libraries' too (every CHROMAFALL_E2E_ANY_STRIDE-th, 150): a failure deep inside
a library may end the program there, by a signal or in Xlib's words, but it never hangs. A few
runs go at once."""

import collections
import os
import resource
import signal

import pytest

from harness import Harness, fail_alloc_path, run_cases, wait_until

WORKERS = 8
STRIDE = int(os.environ.get("CHROMAFALL_E2E_ANY_STRIDE", "150"))


@pytest.fixture(scope="module", autouse=True)
def no_cores():
    """A failure deep in a library may crash; its core is not wanted here."""
    saved = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (0, saved[1]))
    yield
    resource.setrlimit(resource.RLIMIT_CORE, saved)


def start_limited(e2e, server, kind, value):
    """The game under that limit: memory or stack (KiB), or its allocation number `value`
    failing (alloc: its own; any: any of the process's); count and count-any write how many
    there were into the file `value`; allegro and count-allegro the same for Allegro's own."""
    if kind in ("memory", "stack"):
        option = "-v" if kind == "memory" else "-s"
        limit = f'ulimit {option} {value} && exec "$0"'
        return e2e.start_game(server, prefix=["bash", "-c", limit])
    # The allocator is preloaded into the program alone, no shell before it.
    env = {"LD_PRELOAD": str(fail_alloc_path())}
    if kind in ("alloc", "any", "allegro"):
        env["CHROMAFALL_FAIL_AT"] = str(value)
    else:
        env["CHROMAFALL_ALLOC_COUNT"] = str(value)
    if kind in ("any", "count-any"):
        env["CHROMAFALL_FAIL_ANY"] = "1"
    if kind in ("allegro", "count-allegro"):
        env["CHROMAFALL_FAIL_IN"] = "liballeg"
    return e2e.start_game(server, env=env)


def run_case(e2e, server, case):
    """'plays', 'refuses' or what went wrong, and what the program wrote."""
    kind, value = case
    game = start_limited(e2e, server, kind, value)
    wait_until(lambda: game.on_title() or not game.running(), 20, "title or end",
               found=game.describe)
    if game.running():
        game.signal(signal.SIGTERM)
        status = game.wait_exit(10)
        if status is None:
            game.stop()
            outcome = "hangs"
        elif status == 0 and not game.stderr():
            outcome = "plays"
        else:
            outcome = f"played-then-{status}"
    else:
        status = game.wait_exit(5)
        err = game.stderr()
        if status == 1 and err.count("\n") == 1 and err.startswith("chromafall: "):
            outcome = "refuses"
        else:
            outcome = f"ends-{status}"
    return outcome, game.stderr().rstrip("\n")


@pytest.fixture(scope="module")
def allocations(tmp_path_factory):
    """How many allocations the program makes from its start to the end of a run stopped on
    the title screen: its own, Allegro's, and all of the process's."""
    harness = Harness(tmp_path_factory.mktemp("count"), "count")
    try:
        server = harness.xserver()
        counts = {}
        for kind in ("count", "count-allegro", "count-any"):
            path = harness.tmp / kind
            game = start_limited(harness, server, kind, path)
            game.wait_title()
            game.signal(signal.SIGTERM)
            assert game.wait_exit(10) is not None, f"the {kind} run did not end"
            text = path.read_text().strip() if path.exists() else ""
            assert text.isdigit() and int(text) > 0, (
                f"the allocations could not be counted ({kind}): {text!r}"
            )
            counts[kind] = int(text)
        print(f"the program makes {counts['count']} allocations of its own up to the title "
              f"screen and out, Allegro {counts['count-allegro']}, {counts['count-any']} with all "
              "the libraries'")
        return counts
    finally:
        harness.finish()


CASES = {
    "memory": lambda counts: [mb * 1024 for mb in range(16, 49, 2)],
    "stack": lambda counts: [32, 40, 48, 64, 96, 128, 192, 256, 1024],
    "alloc": lambda counts: list(range(1, counts["count"] + 2)),
    "allegro": lambda counts: list(range(1, counts["count-allegro"] + 1)),
    "any": lambda counts: list(range(1, counts["count-any"] + 1, STRIDE)),
}
# What each kind may end with: any allocation anyhow, but within the deadlines.
ALLOWED = {"memory": {"plays", "refuses"}, "stack": {"plays", "refuses"},
           "alloc": {"plays", "refuses"}, "allegro": None, "any": None}


@pytest.mark.parametrize("kind", list(CASES))
def test_tight_limit(e2e, allocations, kind):
    cases = [(kind, value) for value in CASES[kind](allocations)]
    results = run_cases(e2e, cases, WORKERS, lambda server, case: run_case(e2e, server, case))
    tally = collections.Counter(result[0] for _, result in results)
    allowed = ALLOWED[kind]
    wrong = [f"  {kind} {value}: {result}" for (_, value), result in results
             if (result[0] not in allowed if allowed else result[0] in ("hangs", "error"))]
    # What the refusals said, each line once.
    said = collections.Counter(r[1] for _, r in results if r[0] != "plays")
    print(f"{kind}: {len(results)} runs: {dict(tally)}")
    for line, n in sorted(said.items()):
        print(f"    {n} x {line}")
    assert not wrong, (
        f"{kind}: expected every run to "
        + ("play or refuse in one line" if allowed else "end without a hang")
        + f"; {dict(tally)}; wrong:\n" + "\n".join(wrong)
    )

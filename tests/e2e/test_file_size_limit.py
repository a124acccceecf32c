"""Under a file-size limit (ulimit -f, in KiB) of any value the program plays (the title shows
and Escape ends it with code 0) or refuses with exit code 1 and one line that names the limit;
never SIGXFSZ. The copy of the datafile the game loads counts against the limit: below the
datafile's size it refuses where the hard limit is that low, and plays where only the soft limit
is (it raises it for the copy). Its stderr is a pipe, which no limit holds, so the line shows
even under ulimit -f 0."""

import pytest

from harness import build_path, wait_until


def datafile_kib():
    return (build_path("ku32.dat").stat().st_size + 1023) // 1024


# Limits as functions of the datafile's size in KiB: below it only a hard limit refuses.
BELOW = {"0": lambda s: 0, "1": lambda s: 1, "100": lambda s: 100, "half": lambda s: s // 2,
         "size-1": lambda s: s - 1}
AT_OR_ABOVE = {"size": lambda s: s, "twice": lambda s: s * 2, "unlimited": lambda s: "unlimited"}
CASES = [
    *[pytest.param(kind, limit, "refuses" if kind == "hard" else "plays", id=f"{kind}-{name}")
      for name, limit in BELOW.items() for kind in ("hard", "soft")],
    *[pytest.param("hard", limit, "plays", id=f"hard-{name}")
      for name, limit in AT_OR_ABOVE.items()],
]


@pytest.mark.parametrize("kind, limit, expected", CASES)
def test_file_size_limit(e2e, kind, limit, expected):
    size = datafile_kib()
    value = limit(size)
    option = "-f" if kind == "hard" else "-Sf"
    game = e2e.start_game(e2e.xserver(), stderr="pipe",
                          prefix=["bash", "-c", f'ulimit {option} {value} && exec "$0"'])
    wait_until(lambda: game.on_title() or not game.running(), 20,
               "title screen or end of the program", found=game.describe)
    if game.running():
        game.key("Escape")
    status = game.wait_exit(10)
    err = game.stderr()
    if status == 0 and err == "":
        outcome = "plays"
    elif status == 1 and err.count("\n") == 1 and err.startswith("chromafall: ") \
            and "(ulimit -f)" in err:
        outcome = "refuses"
    else:
        outcome = f"ends with {status}" if status is not None else "hangs"
    assert outcome == expected, (
        f"{kind} limit of {value} KiB (the datafile has {size}): expected it {expected}, found "
        f"it {outcome}; stderr {err!r}"
    )

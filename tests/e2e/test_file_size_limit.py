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


# (hard or soft, the limit as a function of the datafile's size in KiB, what the game does)
CASES = [
    *[(kind, limit, "refuses" if kind == "hard" else "plays")
      for limit in [lambda s: 0, lambda s: 1, lambda s: 100, lambda s: s // 2, lambda s: s - 1]
      for kind in ("hard", "soft")],
    ("hard", lambda s: s, "plays"),
    ("hard", lambda s: s * 2, "plays"),
    ("hard", lambda s: "unlimited", "plays"),
]
IDS = [f"{kind}-{name}" for kind, name in
       [(k, n) for n in ("0", "1", "100", "half", "size-1") for k in ("hard", "soft")]] + [
       "hard-size", "hard-twice", "hard-unlimited"]


@pytest.mark.parametrize("kind, limit, expected", CASES, ids=IDS)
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

"""The window runs of ./bench.sh and tools/windows/bench.sh, on the real-window tests' harness
(tests/e2e/harness.py): its X server, its game process, its keys and its failure report.

Each run puts the bench build of the game and the bare program one after the other on the same
X server and the same cores, and writes "name value" lines to OUTDIR/window_<depth>_<repeat>:

    game_title_pps     median title passes per second of the game
    bare_title_pps     the same for the bare loop that clears a frame and copies it
    game_cpu bare_cpu  CPU seconds per second of play (the game scripted, the bare presenter)
    game_clear_cpu     the same over the first seconds of play: the full board's clear and its
                       particles and popups
    game_play_cpu      the same over the rest: ordinary play
    game_hwm bare_hwm  peak resident memory in kB
    dropped            steps that drew no frame during the game's window, full-board clear
                       included
    dropped_clear dropped_play  the same over each part
    shm_* noshm_*      title_pps, cpu and server_cpu (the X server's) of the game on the system's
                       own file, with shared memory and without (Linux only: a second server of
                       the same screen without the shared-memory extension, where frames go
                       through the connection), over ordinary play after the full board's clear
    game_wakeups bare_wakeups  wake-ups per second of play: the context switches of every thread
    bare_hidden_wakeups bare_hidden_cpu  the bare presenter with its window unmapped (Linux)
    floor_wakeups floor_cpu floor_hidden_*  the floor: a hand-made Xlib and MIT-SHM presenter of
                       the changed area only, at 50 Hz, shown and unmapped (Linux)
    shm_title_wakeups shm_hidden_wakeups shm_hidden_cpu shm_wakeups  the game on its own system
                       file: the title shown, the title unmapped, ordinary play (Linux)
    shm_own_manager    1 when the game's own background manager served its window, 0 when the
                       library kept Allegro's

Usage: window_run.py BUILD_DIR PLAY_SECONDS TITLE_SECONDS REPEATS OUTDIR [WxH]
The servers are of WxH (640x480 by default) at depth 24 and then 16, one per depth, pinned with
everything else to CORES (e.g. "2,3"). For programs of another system (tools/windows/bench.sh):
BENCH_RUN is the command that runs them (wine), BENCH_EXE the programs' suffix (.exe),
BENCH_SERVER_PID a process that works for them (wineserver), whose CPU counts in theirs.

A figure is one entry of the run's `figures`, written in the order it was measured.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")


class Run:
    """One side-by-side run on `server`; `figures` holds what it measured."""

    def __init__(self, e2e, server, build, play_s, title_s):
        self.e2e = e2e
        self.server = server
        self.build = build
        self.play_s = play_s
        self.title_s = title_s
        # Of the play window, the first part is the full board's clear.
        self.clear_s = 5 if play_s >= 10 else play_s // 2
        self.cores = os.environ["CORES"]
        self.run = os.environ.get("BENCH_RUN", "").split()
        self.exe = os.environ.get("BENCH_EXE", "")
        helper = os.environ.get("BENCH_SERVER_PID", "")
        self.helper = int(helper) if helper else None
        self.figures = {}
        self.game = None

    # -- the programs --

    def start(self, program, *args, server=None):
        """The program on the cores, from the harness's folder, its output in the harness's."""
        self.game = self.e2e.start_game(
            server or self.server, program=self.build / f"{program}{self.exe}", args=args,
            cwd=self.e2e.folder("run"), prefix=("taskset", "-c", self.cores, *self.run),
        )
        return self.game

    def stop(self):
        """The measured program killed outright: Allegro's own handler of a polite signal can
        hang when it comes while a copy to the window is under way. Killed so, a program on
        Allegro's own shared memory (the bare one, the bench's game) leaves its segment behind:
        what it made is removed after it."""
        game, self.game = self.game, None
        game.stop()
        for segment, (_, creator, _) in harness.system_segments().items():
            if creator == game.pid:
                subprocess.run(["ipcrm", "-m", str(segment)], stderr=subprocess.DEVNULL)

    def cpu_s(self, pid, helper=True):
        """User and system CPU seconds of the process so far, every thread counted (with the
        helper's, when there is one)."""
        total = 0
        for p in (pid, self.helper if helper else None):
            if p is not None:
                fields = Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
        return total / HZ

    @staticmethod
    def switches(pid):
        """The voluntary and involuntary context switches of every thread of the process so far:
        each one a wake-up."""
        total = 0
        for status in Path(f"/proc/{pid}/task").glob("*/status"):
            try:
                text = status.read_text()
            except OSError:
                continue  # a thread that has just ended
            total += sum(int(line.split()[1]) for line in text.splitlines()
                         if line.split(":")[0].endswith("ctxt_switches"))
        return total

    def sample(self, pid, seconds):
        """(wake-ups, CPU seconds) per second of the process over that many seconds."""
        w0, c0, t0 = self.switches(pid), self.cpu_s(pid), time.monotonic()
        time.sleep(seconds)  # a measurement over time, not a wait for an event
        w1, c1, t1 = self.switches(pid), self.cpu_s(pid), time.monotonic()
        return f"{(w1 - w0) / (t1 - t0):.1f}", rate(c0, c1, t0, t1)

    def hidden_sample(self, name, pid, seconds, server=None):
        """sample() while the program's window `name` is unmapped, as a desktop does when it
        iconifies one; mapped again after."""
        server = server or self.server
        window = server.find_window(name)
        assert window is not None, f"no {name} window to hide"

        def state_is(state):
            harness.wait_until(lambda: server.map_state(window) == state, 10,
                               f"the {name} window {state}",
                               found=lambda: server.map_state(window))

        window.unmap()
        server.conn.sync()
        state_is("unmapped")
        time.sleep(0.5)  # the moment the program takes to learn it is hidden
        measured = self.sample(pid, seconds)
        window.map()
        server.conn.sync()
        state_is("viewable")
        return measured

    def hwm_kb(self, game):
        for line in Path(f"/proc/{game.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        raise AssertionError(f"no peak memory of {game.program} in /proc")

    # -- its output --

    @staticmethod
    def lines(game, prefix):
        """The words after `prefix` of each of the program's lines that start with it (a
        Windows program's lines end in CR LF)."""
        try:
            text = game.out_path.read_text(errors="replace")
        except OSError:
            return []
        return [line.rstrip("\r").split()[1:] for line in text.splitlines()
                if line.startswith(prefix)]

    def wait_for(self, seconds, game, prefix, count=1):
        def found():
            return f"{game.describe()}; it wrote: {game.out_path.read_text(errors='replace')!r}"

        harness.wait_until(
            lambda: len(self.lines(game, prefix)) >= count or game._ended(f"'{prefix}'"),
            seconds, f"{count} '{prefix}' from the program", found=found)

    def title_rate(self, game):
        """The median of the title's per-second counts, the first (partial) one skipped."""
        self.wait_for(30, game, "title_passes:", self.title_s + 1)
        counts = sorted(int(w[0]) for w in self.lines(game, "title_passes:")[1:self.title_s + 1])
        n = len(counts)
        middle = counts[n // 2] if n % 2 else (counts[n // 2 - 1] + counts[n // 2]) / 2
        return middle

    def frames(self, game):
        """(drawn, run) of the program's last "frames:" line, (0, 0) before the first."""
        last = self.lines(game, "frames:")
        return (int(last[-1][1]), int(last[-1][2])) if last else (0, 0)

    # -- the player --

    def hold(self, key, seconds):
        self.server.key(key, seconds=seconds)

    def play_clear(self, end):
        """Down until the piece lands on the full board, then wait through the clear and its
        effects until `end`."""
        self.hold("Down", 1.2)
        time.sleep(max(end - time.monotonic(), 0))

    def play(self, end):
        """Now and then a slide or a colour cycle, pieces spread over the board so that none
        overflows in time, until `end`."""
        moves = [("Left", 0.3), ("Up", 0.1), ("Right", 0.5), ("Up", 0.1)]
        i = 0
        while time.monotonic() < end:
            self.hold(*moves[i % 4])
            i += 1
            time.sleep(0.8)

    def pointer_over_game(self):
        """The pointer over the game's window (its 640-wide one: Wine makes others of the same
        name), which has the keyboard then; over the screen's middle when there is none."""
        for window, name in self.server.windows():
            try:
                if name == "Chromafall" and window.get_geometry().width == 640:
                    x, y = self.server.origin(window)
                    self.server.pointer_to(x + 320, y + 240)
                    return
            except harness.error.XError:
                continue
        self.server.pointer_to(320, 240)

    # -- the runs --

    def game_run(self):
        """The game: its title, then a scripted game that starts on a full board."""
        f = self.figures
        game = self.start("chromafall_bench")
        f["game_title_pps"] = self.title_rate(game)
        self.pointer_over_game()
        self.hold("space", 0.1)
        self.wait_for(10, game, "playing")
        d0, r0 = self.frames(game)
        c0, w0, t0 = self.cpu_s(game.pid), self.switches(game.pid), time.monotonic()
        self.play_clear(t0 + self.clear_s)
        cc, tc = self.cpu_s(game.pid), time.monotonic()
        dc, rc = self.frames(game)
        self.play(t0 + self.play_s)
        c1, w1, t1 = self.cpu_s(game.pid), self.switches(game.pid), time.monotonic()
        d1, r1 = self.frames(game)
        f["game_cpu"] = rate(c0, c1, t0, t1)
        f["game_wakeups"] = f"{(w1 - w0) / (t1 - t0):.1f}"
        f["game_clear_cpu"] = rate(c0, cc, t0, tc)
        f["game_play_cpu"] = rate(cc, c1, tc, t1)
        f["game_hwm"] = self.hwm_kb(game)
        f["dropped"] = (r1 - r0) - (d1 - d0)
        f["dropped_clear"] = (rc - r0) - (dc - d0)
        f["dropped_play"] = (r1 - rc) - (d1 - dc)
        assert game.running(), f"the game ended during the run: {game.stderr()!r}"
        self.stop()

    def bare_run(self):
        """The bare presenter over as long a window, then the bare title loop."""
        bare = self.start("bench/bare_window", "present")
        self.wait_for(10, bare, "playing")
        c0, w0, t0 = self.cpu_s(bare.pid), self.switches(bare.pid), time.monotonic()
        time.sleep(self.play_s)
        c1, w1, t1 = self.cpu_s(bare.pid), self.switches(bare.pid), time.monotonic()
        self.figures["bare_cpu"] = rate(c0, c1, t0, t1)
        self.figures["bare_wakeups"] = f"{(w1 - w0) / (t1 - t0):.1f}"
        self.figures["bare_hwm"] = self.hwm_kb(bare)
        if not self.run:
            wakeups, cpu = self.hidden_sample("bare_window", bare.pid, self.title_s)
            self.figures["bare_hidden_wakeups"], self.figures["bare_hidden_cpu"] = wakeups, cpu
        self.stop()
        self.figures["bare_title_pps"] = self.title_rate(self.start("bench/bare_window", "title"))
        self.stop()

    def floor_run(self):
        """The floor, shown over as long a window as the bare presenter, then hidden."""
        floor = self.start("bench/xshm_floor")
        self.wait_for(10, floor, "playing")
        f = self.figures
        f["floor_wakeups"], f["floor_cpu"] = self.sample(floor.pid, self.play_s)
        f["floor_hidden_wakeups"], f["floor_hidden_cpu"] = self.hidden_sample(
            "xshm_floor", floor.pid, self.title_s)
        self.stop()

    def system_run(self, name, server):
        """The game on this system's own file (the null system leaves X errors to Xlib) on
        `server`: its title_pps, its cpu over ordinary play after the full board's clear and the
        server's (server_cpu); with shared memory also its wake-ups on the title shown and
        hidden and in play, and whose background manager served it."""
        f = self.figures
        game = self.start("chromafall_bench_system", server=server)
        f[f"{name}_title_pps"] = self.title_rate(game)
        if name == "shm":
            f["shm_title_wakeups"], _ = self.sample(game.pid, self.title_s)
            f["shm_hidden_wakeups"], f["shm_hidden_cpu"] = self.hidden_sample(
                "Chromafall", game.pid, self.title_s, server)
        server.pointer_to(320, 240)
        server.key("space", seconds=0.1)
        self.wait_for(10, game, "playing")
        if name == "shm":
            manager = " ".join(self.lines(game, "background_manager:")[0])
            f["shm_own_manager"] = 1 if manager == "the game's" else 0
        xvfb = server.process.pid
        played, self.server = self.server, server
        try:
            self.play_clear(time.monotonic() + self.clear_s)
            c0, s0, t0 = self.cpu_s(game.pid), self.cpu_s(xvfb, False), time.monotonic()
            w0 = self.switches(game.pid)
            self.play(t0 + self.play_s - self.clear_s)
        finally:
            self.server = played
        c1, s1, t1 = self.cpu_s(game.pid), self.cpu_s(xvfb, False), time.monotonic()
        w1 = self.switches(game.pid)
        f[f"{name}_cpu"] = rate(c0, c1, t0, t1)
        f[f"{name}_server_cpu"] = rate(s0, s1, t0, t1)
        if name == "shm":
            f["shm_wakeups"] = f"{(w1 - w0) / (t1 - t0):.1f}"
        self.stop()

    def all(self):
        self.game_run()
        self.bare_run()
        if not self.run and (self.build / "bench" / "xshm_floor").is_file():
            self.floor_run()
        # Without shared memory: on a second server of the same screen without the
        # shared-memory extension, so every frame goes through the connection; and the same
        # program with shared memory beside it, on the run's own server. Only on Linux.
        if not self.run and (self.build / "chromafall_bench_system").is_file():
            self.system_run("shm", self.server)
            noshm = self.e2e.xserver(self.server.size, self.server.depth,
                                     args=("-extension", "MIT-SHM"), prefix=self.taskset())
            self.system_run("noshm", noshm)
            noshm.stop()
        return self.figures

    def taskset(self):
        return ("taskset", "-c", self.cores)


def rate(a, b, t0, t1):
    """CPU seconds per second between two samples."""
    return f"{(b - a) / (t1 - t0):.4f}"


def main(args):
    if len(args) not in (5, 6):
        print(next(p for p in __doc__.split("\n\n") if p.startswith("Usage:")), file=sys.stderr)
        return 2
    if not os.environ.get("CORES"):
        print("window_run: CORES must name the cores the runs are pinned to (e.g. 2,3)",
              file=sys.stderr)
        return 2
    build, play_s, title_s, repeats, out = Path(args[0]).resolve(), *map(int, args[1:4]), args[4]
    size = tuple(int(n) for n in (args[5] if len(args) > 5 else "640x480").split("x"))
    tmp = Path(tempfile.mkdtemp(prefix="chromafall-bench-"))
    e2e = harness.Harness(tmp, "bench")
    try:
        for depth in (24, 16):
            server = e2e.xserver(size, depth, prefix=("taskset", "-c", os.environ["CORES"]))
            for repeat in range(1, repeats + 1):
                figures = Run(e2e, server, build, play_s, title_s).all()
                lines = "".join(f"{name} {value}\n" for name, value in figures.items())
                Path(out, f"window_{depth}_{repeat}").write_text(lines)
            server.stop()
    except (AssertionError, OSError, harness.pytest.fail.Exception) as e:
        print(f"window_run: {e}\n{e2e.report()}", file=sys.stderr)
        return 1
    finally:
        e2e.finish()
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

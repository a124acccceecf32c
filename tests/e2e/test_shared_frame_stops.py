"""The frame the game shares with the X server never outlives the game, however and whenever it
ends, and only the game's user may read or write it (mode 600).

Where the server takes the frame as a descriptor (MIT-SHM 1.2, as Xvfb does) it is an in-memory
file that the game and the server alone hold, and no system segment is made at all. With an older
server (its version lowered by a preloaded library) it is a system segment, marked for removal
from the start.

30 starts for each way of stopping, sent the instant the frame appears: two stop signals 0 to
1 ms apart, and SIGKILL; and a few with the X server stopped as it appears and then SIGTERM,
which only the five-second deadline ends. And on either kind of frame, a running game (on the
title, in a game) ended by SIGKILL, by its X server's end, by the stop deadline and by Escape."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from harness import older_server_env, run_cases, system_segments, wait_until

STARTS = 30
FRAME_FILE = "/memfd:chromafall-frame"
MARKED = 0o1000  # the system's flag of a segment marked for removal


class Frame:
    """The frame of one game: ("file", inode) or ("segment", id), and its mode as first seen."""

    def __init__(self, kind, ident, mode, fd_path=None):
        self.kind, self.ident, self.mode, self.fd_path = kind, ident, mode, fd_path

    def __repr__(self):
        return f"{self.kind} {self.ident} (mode {self.mode & 0o7777:o})"

    def held_by(self, pid):
        """Whether the process maps it (the server after it attached, the game)."""
        try:
            maps = Path(f"/proc/{pid}/maps").read_text()
        except OSError:
            return False
        if self.kind == "file":
            return any(FRAME_FILE in line and int(line.split()[4]) == self.ident
                       for line in maps.splitlines())
        return any(line.split()[4] == str(self.ident) and "SYSV" in line
                   for line in maps.splitlines())

    def exists(self, server):
        """Whether anything of it is left: a segment in the system's table, a file the server
        still maps (the game has ended, and only it and the server ever held it)."""
        if self.kind == "segment":
            return self.ident in system_segments()
        return self.held_by(server.process.pid)


def frame_of(game, before):
    """The game's frame as soon as it exists, else None: its in-memory file among its
    descriptors, or a segment of its pid that was not there before it started (an older process
    of the same pid may have left one).

    The system makes every in-memory file with mode 777 and the game narrows it before it gives
    the file a size: until then it is an empty file that holds no pixel, reachable only through
    the game's own /proc folder (its user's alone). The frame exists once it has its size."""
    try:
        for fd in os.listdir(f"/proc/{game.pid}/fd"):
            path = f"/proc/{game.pid}/fd/{fd}"
            if os.readlink(path).startswith(FRAME_FILE):
                info = os.stat(path)
                if info.st_size == 0:
                    return None
                return Frame("file", info.st_ino, info.st_mode, path)
    except OSError:
        pass
    for shmid, (mode, cpid, _) in system_segments().items():
        if cpid == game.pid and shmid not in before:
            return Frame("segment", shmid, mode)
    return None


# The kinds of frame: the environment that makes the game share it that way.
def kinds():
    return {"file": {}, "segment": older_server_env()}


def stop_hup_int(game, server):
    game.signal(signal.SIGHUP)
    game.signal(signal.SIGINT)


def stop_term_twice(game, server):
    game.signal(signal.SIGTERM)
    time.sleep(0.0005)
    game.signal(signal.SIGTERM)


def stop_kill(game, server):
    game.signal(signal.SIGKILL)


def stop_with_server_stopped(game, server):
    server.pause()
    game.signal(signal.SIGTERM)


def server_killed(game, server):
    server.kill(signal.SIGKILL)


def escape(game, server):
    game.key("Escape")


def ended_and_gone(game, server, frame, seconds=15):
    """Waits for the game's end, then for the last of its frame; (status, left)."""
    try:
        status = game.wait_exit(seconds)
    finally:
        if server.running():
            server.resume()
    if status is None:
        return None, True
    try:
        # The server lets go once it has seen the connection close.
        wait_until(lambda: not frame.exists(server), 10, "end of the frame")
    except AssertionError:
        return status, True
    return status, False


def one_start(e2e, server, stop):
    """Starts the game, stops it the instant its frame appears, and says what was left."""
    before = set(system_segments())
    game = e2e.start_game(server)
    frame = wait_until(lambda: frame_of(game, before) or not game.running(), 30,
                       "frame of the game", interval=0)
    if frame is True or not game.running():
        return ("error", f"ended before it shared a frame: {game.stderr()!r}")
    stop(game, server)
    status, left = ended_and_gone(game, server, frame)
    if status is None:
        return ("error", "still running 15 s after the stop")
    return ("left" if left else "gone", status, frame)


# name, the stop, the exit status, starts
STOPS = [
    ("HUP then INT", stop_hup_int, 0, STARTS),
    ("TERM twice 0.5 ms apart", stop_term_twice, 0, STARTS),
    ("SIGKILL", stop_kill, -signal.SIGKILL, STARTS),
    ("X server stopped, then TERM", stop_with_server_stopped, 0, 6),
]


@pytest.mark.parametrize("name, stop, code, starts", STOPS, ids=[s[0] for s in STOPS])
def test_no_frame_outlives_a_start_stopped_as_it_appears(e2e, name, stop, code, starts):
    results = run_cases(e2e, list(range(starts)), 3, lambda server, _: one_start(e2e, server, stop))
    outcomes = [r for _, r in results]
    left = [r for r in outcomes if r[0] == "left"]
    errors = [r for r in outcomes if r[0] == "error"]
    wrong_status = [r for r in outcomes if r[0] != "error" and r[1] != code]
    # As first seen, the instant it appeared: the bits of its owner alone.
    wrong_mode = [r for r in outcomes if r[0] != "error" and r[2].mode & 0o777 != 0o600]
    print(f"{name}: {starts} starts, {len(left)} left their frame, {len(errors)} errors")
    assert not errors, errors
    assert not left, f"{len(left)} of {starts} left their frame: {left}"
    assert not wrong_status, f"exit status other than {code}: {wrong_status}"
    assert not wrong_mode, f"frames of another mode than 600: {wrong_mode}"


# Whether another user (nobody) can attach the frame, even to read: as root only.
OTHER_USER_ATTACHES = {
    "segment": ("import ctypes, sys; libc = ctypes.CDLL(None); libc.shmat.restype = "
                "ctypes.c_void_p; sys.exit(1 if libc.shmat(int(sys.argv[1]), None, 0o10000) "
                "!= ctypes.c_void_p(-1).value else 0)"),
    "file": "import sys\ntry: open(sys.argv[1], 'rb')\nexcept OSError: sys.exit(0)\nsys.exit(1)",
}


@pytest.mark.parametrize("kind", ["file", "segment"])
@pytest.mark.parametrize("in_game, end", [
    (False, stop_kill), (True, stop_kill), (False, server_killed),
    (False, stop_with_server_stopped), (False, escape),
], ids=["sigkill-title", "sigkill-game", "server-killed", "stop-deadline", "escape"])
def test_no_frame_outlives_a_running_game(e2e, kind, in_game, end):
    server = e2e.xserver()
    before = set(system_segments())
    game = e2e.start_on_title(server, env=kinds()[kind])
    if in_game:
        game.start_a_game()
    frame = frame_of(game, before)
    assert frame is not None and frame.kind == kind, f"the game shares {frame}, not a {kind}"
    assert frame.mode & 0o777 == 0o600, f"{frame}: not its user's alone"
    wait_until(lambda: frame.held_by(server.process.pid), 10, "server's attachment of the frame")
    if kind == "segment":
        mode, _, attached = system_segments()[frame.ident]
        assert mode & MARKED, f"{frame}: not marked for removal while the game runs"
        assert attached == 2, f"{frame}: {attached} attachments, not the game's and the server's"
    else:
        assert not [i for i, (_, cpid, _) in system_segments().items()
                    if cpid == game.pid and i not in before], "a system segment beside the file"
    if os.getuid() == 0 and end is escape:
        target = str(frame.ident) if kind == "segment" else frame.fd_path
        other = subprocess.run([sys.executable, "-c", OTHER_USER_ATTACHES[kind], target],
                               user=65534, group=65534, extra_groups=[], timeout=30)
        assert other.returncode == 0, f"another user attached {frame}"

    end(game, server)
    status, left = ended_and_gone(game, server, frame)
    assert status is not None, f"{end.__name__}: the program still runs 15 s later"
    assert not left, f"{end.__name__}: {frame} left behind"

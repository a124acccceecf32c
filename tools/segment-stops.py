#!/usr/bin/env python3
"""How often a stop that lands as the game makes its frame leaves a system segment behind.

Usage: tools/segment-stops.py [--build DIR] [--starts N] [--readers R] [--program FILE]

On a server older than MIT-SHM 1.2 (the build's tests/libshm_version_1_1.so, preloaded, lowers
the version the server answers) the game's frame is a system segment, marked for removal the
moment it exists. For each way of stopping (SIGKILL; HUP then INT; TERM twice, 0.5 ms apart) the
game is started N times on a private Xvfb and stopped the instant its segment shows in
/proc/sysvipc/shm, while R other processes read that table over and over (each read holds the
system's lock of the table, and so stretches the moment between the segment's creation and its
mark). A start leaves its segment when, the game ended and the server let go, the segment is there
unmarked. What a start leaves the script removes; it prints a line per way of stopping:
"<stop>: <left> of <starts> left their segment (<errors> errors)". Needs Xvfb
(tools/setup.sh --tests) and the build's tests (the tests preset).
"""

import argparse
import multiprocessing
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MARKED = 0o1000  # the system's flag of a segment marked for removal


def segments():
    """{id: (mode, creator's pid, attachments)} of the system's segments."""
    found = {}
    for line in Path("/proc/sysvipc/shm").read_text().splitlines()[1:]:
        fields = line.split()
        found[int(fields[1])] = (int(fields[2], 8), int(fields[4]), int(fields[6]))
    return found


def read_table(stop):
    while not stop.is_set():
        Path("/proc/sysvipc/shm").read_bytes()


def start_server(folder):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                               "-nolisten", "tcp"], pass_fds=[write_end], cwd=folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def wait_for(condition, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        found = condition()
        if found:
            return found
    return None


def one_start(program, env, stop):
    """'gone', 'left' or 'error' for one start stopped as its segment appears."""
    game = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        mine = lambda: [i for i, (_, cpid, _) in segments().items() if cpid == game.pid]
        made = wait_for(lambda: mine() or game.poll() is not None, 30)
        if made is True or not made:
            if not made:
                return "error: no segment in 30 s"
            return f"error: ended before its segment: {game.wait()} {game.stderr.read()!r}"
        stop(game)
        game.communicate(timeout=30)
        # The server lets go of a marked segment once it has seen the connection close; one
        # that is unmarked and held by no one stays for good.
        def settled(ident):
            found = segments().get(ident)
            return found is None or (not found[0] & MARKED and found[2] == 0)

        outcome = "gone"
        for ident in made:
            if wait_for(lambda: settled(ident), 10) is None:
                return f"error: segment {ident} still held 10 s after the end: {segments().get(ident)}"
            if ident in segments():
                outcome = "left"
                subprocess.run(["ipcrm", "-m", str(ident)], check=False)
        return outcome
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        for ident, (_, cpid, _) in segments().items():
            if cpid == game.pid:
                subprocess.run(["ipcrm", "-m", str(ident)], check=False,
                               stderr=subprocess.DEVNULL)


def kill(game):
    game.send_signal(signal.SIGKILL)


def hup_int(game):
    game.send_signal(signal.SIGHUP)
    game.send_signal(signal.SIGINT)


def term_twice(game):
    game.send_signal(signal.SIGTERM)
    time.sleep(0.0005)
    game.send_signal(signal.SIGTERM)


STOPS = [("SIGKILL", kill), ("HUP then INT", hup_int), ("TERM twice 0.5 ms apart", term_twice)]


def main():
    here = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(here / "build"))
    parser.add_argument("--starts", type=int, default=100)
    parser.add_argument("--readers", type=int, default=4)
    parser.add_argument("--program", help="the game to start (default: the build's)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    program = args.program or str(build / "chromafall")
    preload = build / "tests" / "libshm_version_1_1.so"
    if not preload.exists():
        sys.exit(f"{preload} is missing: build the tests preset")
    with tempfile.TemporaryDirectory(prefix="chromafall-segments-") as folder:
        server, name = start_server(folder)
        stop_readers = multiprocessing.Event()
        readers = [multiprocessing.Process(target=read_table, args=(stop_readers,))
                   for _ in range(args.readers)]
        for reader in readers:
            reader.start()
        env = dict(os.environ, DISPLAY=name, HOME=folder, LD_PRELOAD=str(preload))
        env.pop("XAUTHORITY", None)
        try:
            for what, stop in STOPS:
                outcomes = [one_start(program, env, stop) for _ in range(args.starts)]
                errors = [o for o in outcomes if o.startswith("error")]
                print(f"{what}: {outcomes.count('left')} of {args.starts} left their segment "
                      f"({len(errors)} errors)", flush=True)
                for error in sorted(set(errors)):
                    print(f"  {errors.count(error)} x {error}", flush=True)
        finally:
            stop_readers.set()
            for reader in readers:
                reader.join()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()

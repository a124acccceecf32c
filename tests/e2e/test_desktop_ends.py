"""A Wayland desktop that ends takes the game's display with it: weston (headless, with Xwayland)
stopped by SIGTERM while the game shows its title takes the game's window first and closes the
connection a moment later. The game says it lost the connection to the display and ends with exit
code 1, every time, whichever of its requests met the window's end first. (A refused request on a
server that stays still says "refused": test_x_errors.py.)"""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile

import pytest

from harness import Picture, XServer, run_cases, wait_until

RUNS = 18
WORKERS = 3
LOST = "chromafall: lost the connection to the display"
X11_SOCKETS = "/tmp/.X11-unix"
LISTENING = re.compile(r"xserver listening on display (:\d+)")


def headless_backend():
    """weston's name of its headless backend: the module's file name until weston 11, a short
    name after."""
    help_text = subprocess.run(["weston", "--help"], capture_output=True, text=True).stdout
    return "headless-backend.so" if "headless-backend.so" in help_text else "headless"


class WestonServer(XServer):
    """weston's headless desktop with Xwayland as an X server the harness drives (XServer's
    windows, pictures and keys); Xwayland starts when the first client connects. stop() ends the
    desktop, and with it Xwayland."""

    def __init__(self, folder):
        self.folder = folder
        self.folder.mkdir(parents=True, exist_ok=True)
        self.size, self.depth, self.auth, self.wm, self.paused = (640, 480), 24, None, None, False
        self._log = self.folder / "weston.log"
        # weston binds Xwayland's socket in the X11 socket folder, which it does not make (an X
        # server does, and a desktop system keeps it from boot); without it Debian 12's weston
        # crashes. A fresh system's /tmp may not have it yet.
        if not os.path.isdir(X11_SOCKETS):
            with contextlib.suppress(FileExistsError):
                os.mkdir(X11_SOCKETS)
                os.chmod(X11_SOCKETS, 0o1777)
        # The runtime folder holds weston's socket, whose path must be short.
        self.runtime = tempfile.mkdtemp(prefix="chromafall-wl-")
        self.process = subprocess.Popen(
            ["weston", f"--backend={headless_backend()}", "--xwayland", "--width=800",
             "--height=600", "--idle-time=0", "--socket=wayland",
             f"--log={self._log}"],
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.folder)
        try:
            self.display = wait_until(lambda: self._listening() or self._ended(), 30,
                                      "weston's Xwayland display", found=self.log_tail)
            self.conn = self._connect()
        except BaseException:
            self.stop()
            raise

    def shot(self, box=None, colormap_of=None, name="screen"):
        """A window's picture, read from the window itself: Xwayland's root window holds none of
        what its windows show."""
        if colormap_of is None:
            return super().shot(box, colormap_of, name)
        x, y, w, h = box
        attributes = colormap_of.get_attributes()
        image = self.read(colormap_of, (0, 0, w, h), attributes.visual, attributes.colormap)
        return Picture(image, (x, y), name)

    def stop(self):
        super().stop()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def _listening(self):
        found = LISTENING.search(self._log.read_text(errors="replace")) if self._log.exists() else None
        return found.group(1) if found else None

    def _ended(self):
        if self.process.poll() is not None:
            raise AssertionError(f"weston ended with {self.process.returncode}: {self.log_tail()}")
        return None


def run_case(e2e, number):
    server = WestonServer(e2e.tmp / f"weston{number}")
    with e2e._lock:
        e2e.servers.append(server)
    try:
        game = e2e.start_on_title(server)
        server.process.send_signal(signal.SIGTERM)
        status = game.wait_exit(30)
        return status, game.stderr().rstrip("\n")
    finally:
        server.stop()


@pytest.mark.skipif(subprocess.run(["sh", "-c", "command -v weston && command -v Xwayland"],
                                   stdout=subprocess.DEVNULL).returncode != 0,
                    reason="weston or Xwayland is not installed (tools/setup.sh --tests)")
def test_the_end_of_a_wayland_desktop_is_the_lost_display(e2e):
    results = run_cases(e2e, list(range(RUNS)), WORKERS, lambda _, n: run_case(e2e, n),
                        with_server=False)
    wrong = [f"  run {n}: {result}" for n, result in results if result != (1, LOST)]
    assert not wrong, (f"weston stopped with the game on its title: expected exit code 1 and "
                       f"'{LOST}'; {len(wrong)} of {RUNS} otherwise:\n" + "\n".join(wrong))

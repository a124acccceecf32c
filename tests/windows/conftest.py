"""The Windows game under Wine, on the fixtures of the real-window tests (tests/e2e/harness.py):
one Wine prefix and one 800x600 X server for the whole file (a prefix takes a quarter of a
minute to make), and each test's games, pictures and failure report through its own `e2e`.

The builds come from the environment (tools/windows/test.sh sets them from build-win64/):

    CHROMAFALL_WINE_ZIP       chromafall-<version>-win64.zip
    CHROMAFALL_WINE_SETUP     chromafall-<version>-win64-setup.exe
    CHROMAFALL_WINE_NATIVE    the native build that drew the art (art/, include/data/objects.h,
                              tests/screen_table.txt)
    CHROMAFALL_WINE_ALLEGRO   the Allegro built for Windows (include/, lib/liballeg.a)
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
from harness import *  # noqa: E402,F401,F403 (the fixtures and the failure report)
from harness import Harness  # noqa: E402

# The colours and places the harness looks for: the table the native build wrote.
if os.environ.get("CHROMAFALL_WINE_NATIVE"):
    os.environ.setdefault(
        "CHROMAFALL_E2E_SCREEN",
        str(pathlib.Path(os.environ["CHROMAFALL_WINE_NATIVE"]) / "tests" / "screen_table.txt"),
    )

HERE = pathlib.Path(__file__).resolve().parents[2]
TOOLS = HERE / "tools" / "windows"
WINE = "/usr/lib/wine/wine64"
MINGW_LIBS = ["-lkernel32", "-luser32", "-lgdi32", "-lcomdlg32", "-lole32", "-ldinput",
              "-lddraw", "-ldxguid", "-lwinmm", "-ldsound"]


def given(name, kind):
    path = os.environ.get(name, "")
    if not path or not (os.path.isfile(path) if kind == "file" else os.path.isdir(path)):
        pytest.fail(f"{name} names no {kind}: '{path}'")
    return pathlib.Path(path).resolve()


def windows_path(path):
    """How Wine names a path of this machine: Z: and backslashes."""
    return "Z:" + str(path).replace("/", "\\")


class Wine:
    """A Wine prefix with a home of its own (nothing reaches the desktop or menus of whoever
    runs the tests) on one X server, the game's zip unpacked into a folder whose name holds a
    space and letters of three scripts, and the helpers built for Windows."""

    def __init__(self, harness, folder, screen=(800, 600)):
        self.zip = given("CHROMAFALL_WINE_ZIP", "file")
        self.setup = given("CHROMAFALL_WINE_SETUP", "file")
        self.native = given("CHROMAFALL_WINE_NATIVE", "folder")
        allegro = given("CHROMAFALL_WINE_ALLEGRO", "folder")
        match = re.fullmatch(r"chromafall-(\d+\.\d+\.\d+)-win64\.zip", self.zip.name)
        assert match, f"the zip's name {self.zip.name} holds no version"
        self.version = match.group(1)
        self.folder = pathlib.Path(folder)
        self.server = harness.xserver(screen, 24)
        home = self.folder / "home"
        home.mkdir()
        self.prefix = self.folder / "prefix"
        self.env = dict(
            self.server.env(), HOME=str(home), WINEPREFIX=str(self.prefix), WINEARCH="win64",
            WINEDEBUG="-all",
            # No Mono, no Gecko (nothing to install), no menu entries on the machine.
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
        )
        self.picked = self.folder / "Spiele Ørsted Ключ 游戏"
        self.picked.mkdir()
        with zipfile.ZipFile(self.zip) as z:
            self.names = z.namelist()
            z.extractall(self.picked)
        self.game_folder = self.picked / f"Chromafall-{self.version}"
        (self.game_folder / "chromafall.exe").chmod(0o755)
        self.helpers = self.folder / "helpers"
        self.helpers.mkdir()
        self.build_helpers(allegro)
        self.boot()

    def build_helpers(self, allegro):
        def build(command, what):
            done = subprocess.run(command, capture_output=True, text=True)
            assert done.returncode == 0, f"cannot build {what}: {done.stderr[-800:]}"

        build(["x86_64-w64-mingw32-gcc", "-O2", "-static", "-DALLEGRO_STATICLINK",
               f"-I{allegro}/include", "-o", str(self.helpers / "high_memory.exe"),
               str(TOOLS / "high_memory.c"), str(allegro / "lib" / "liballeg.a"), *MINGW_LIBS],
              "high_memory.exe")
        for helper in ("read_box", "end_session", "probe"):
            build(["x86_64-w64-mingw32-g++", "-municode", "-O2", "-static", "-o",
                   str(self.helpers / f"{helper}.exe"), str(TOOLS / f"{helper}.cpp"), "-lole32",
                   "-luuid", "-lversion", "-lshell32"], f"{helper}.exe")

    def boot(self):
        log = self.folder / "wineboot.log"
        with open(log, "wb") as f:
            done = subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=f, stderr=f)
        assert done.returncode == 0, f"no Wine prefix: {log.read_text(errors='replace')[-600:]}"
        subprocess.run(["wineserver", "-w"], env=self.env, check=True)
        # DirectDraw through GDI: Wine's OpenGL path takes more than a core on a software
        # renderer.
        self.run("reg", "add", r"HKCU\Software\Wine\Direct3D", "/v", "renderer", "/t",
                 "REG_SZ", "/d", "gdi", "/f", check=True)

    def run(self, *args, check=False, timeout=120):
        """A Windows program (a path of this machine or a Windows name), waited for: its exit
        code and output, CR LF made LF. The output goes through files, not pipes: what the
        program starts and leaves running (Wine's desktop, its server) keeps its descriptors,
        and a pipe would not end before it does."""
        with tempfile.TemporaryFile(dir=self.folder) as out_file, \
                tempfile.TemporaryFile(dir=self.folder) as err_file:
            done = subprocess.run([WINE, *map(str, args)], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=out_file, stderr=err_file, timeout=timeout)
            out_file.seek(0)
            err_file.seek(0)
            out = out_file.read().decode(errors="replace").replace("\r\n", "\n")
            err = err_file.read().decode(errors="replace").replace("\r\n", "\n")
        assert not check or done.returncode == 0, (
            f"{' '.join(map(str, args))}: exit code {done.returncode}, {err[-400:]}"
        )
        return done.returncode, out, err

    def probe(self, *args):
        """probe.exe (tools/windows/probe.cpp): its exit code and its lines as a dict of
        "Name: value"."""
        code, out, _ = self.run(self.helpers / "probe.exe", *args)
        fields = {}
        for line in out.splitlines():
            name, _, value = line.partition(": ")
            fields.setdefault(name, value)
        return code, fields, out

    def texts(self, title, kind="Text"):
        """The texts of the visible windows whose titles begin with `title` and of their
        controls; with kind "Checked", those of the ticked boxes and chosen options."""
        code, _, out = self.probe("texts", title)
        lines = out.splitlines() if code == 0 else []
        return [line[len(kind) + 2:] for line in lines if line.startswith(kind + ": ")]

    def read_box(self, seconds=30, leave=False):
        """The text of the game's message box and its size, (text, (w, h), (screen w, h)),
        once it shows; the box is then closed with OK, unless `leave`. The box lies wholly on
        the screen."""
        code, out, err = self.run(self.helpers / "read_box.exe", "Chromafall", seconds,
                                  *(["leave"] if leave else []), timeout=seconds + 60)
        assert code == 0, f"no message box within {seconds} s: {err.strip()}"
        text, size = out.rstrip("\n").rsplit("\n", 1)
        m = re.fullmatch(r"Size: (\d+)x(\d+) at (-?\d+),(-?\d+) of (\d+)x(\d+)", size)
        assert m, f"read_box said {out!r}"
        w, h, x, y, sw, sh = map(int, m.groups())
        assert 0 <= x and 0 <= y and x + w <= sw and y + h <= sh, (
            f"the box, {w}x{h} at {x},{y}, leaves the screen of {sw}x{sh}: {text!r}")
        return text, (w, h), (sw, sh)

    def unix_path(self, windows):
        """Where a path on C: lies in the prefix (without asking winepath, which starts a Wine
        of its own)."""
        assert windows[:3].upper() == "C:\\", f"not a path on C: '{windows}'"
        return self.prefix / "drive_c" / windows[3:].replace("\\", "/")

    def start_game(self, e2e, folder=None, program="./chromafall.exe"):
        """The game started as Explorer starts it: in its own folder."""
        return e2e.start_game(self.server, program=WINE, args=[program],
                              cwd=folder or self.game_folder, env=self.env)

    def copy_game(self, name, datafile=True):
        """A copy of the game in a folder of its own under the unpacked one."""
        where = self.game_folder / name
        where.mkdir(parents=True)
        shutil.copy(self.game_folder / "chromafall.exe", where)
        if datafile:
            shutil.copy(self.game_folder / "ku32.dat", where)
        return where

    def temp_folders(self):
        return list((self.prefix / "drive_c" / "users").glob("*/Temp")) + [
            self.prefix / "drive_c" / "windows" / "temp"]

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def wine_on(tmp_path_factory, name, screen):
    """A prefix on a screen of that size, for the fixtures below."""
    harness = Harness(tmp_path_factory.mktemp(name), name)
    try:
        prefix = Wine(harness, harness.tmp, screen)
    except BaseException:
        harness.finish()
        raise
    yield prefix
    prefix.stop()
    harness.finish()


@pytest.fixture(scope="module")
def wine(tmp_path_factory):
    yield from wine_on(tmp_path_factory, "wine", (800, 600))


@pytest.fixture(scope="module")
def wine_1024(tmp_path_factory):
    """A prefix of its own on a 1024x768 screen, the smallest players have."""
    yield from wine_on(tmp_path_factory, "wine1024", (1024, 768))


def showing(e2e, prefix):
    """The test's harness, whose failure report shows the prefix's X server's windows too."""
    e2e.servers.append(prefix.server)
    yield e2e
    # The file's server outlives the test: the harness stops only its own.
    e2e.servers.remove(prefix.server)


@pytest.fixture
def win(e2e, wine):
    yield from showing(e2e, wine)


@pytest.fixture
def win_1024(e2e, wine_1024):
    yield from showing(e2e, wine_1024)

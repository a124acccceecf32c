"""The Linux download, chromafall-<version>-linux-x86_64.tar.gz: one folder that, unpacked into a
folder whose name a shell or a launcher must quote, plays to the title screen with the Allegro
library beside it (never the system's, even where one is installed) and ends with 0 on SIGTERM.
Its menu scripts add exactly the launcher and the icons to the user's data folder (also one whose
name holds spaces), naming the folder's program; the second script takes out exactly those
files and the folders the first made, and both leave another install's launcher alone.

CHROMAFALL_LINUX_DOWNLOAD names the tarball (a release's, in a fresh system); by default it is
the build's."""

import os
import re
import shutil
import signal
import subprocess
import tarfile
from pathlib import Path

import pytest

from harness import build_path
from installed import release

APP = "org.chromafall.Chromafall"
FOLDERS = ["with space", 'quote"dollar$back`tick', "per%cent and ~tilde (#1)"]


def tarball():
    named = os.environ.get("CHROMAFALL_LINUX_DOWNLOAD")
    path = Path(named) if named else build_path(f"chromafall-{release()}-linux-x86_64.tar.gz")
    if not path.is_file():
        if not named and shutil.which("dpkg-query") is None:
            pytest.skip("the build makes the Linux download only where dpkg-query finds "
                        "Allegro's licence file (on Debian), and this system has no dpkg-query")
        pytest.fail(f"no Linux download at {path}")
    return path


def unpack(into):
    """The download unpacked below `into`: its one folder."""
    into.mkdir(parents=True)
    with tarfile.open(tarball()) as tar:
        tops = {m.name.split("/")[0] for m in tar.getmembers()}
    assert len(tops) == 1, f"the download holds {sorted(tops)}, not one folder"
    done = subprocess.run(["tar", "-xzf", tarball(), "-C", into], capture_output=True, text=True)
    assert done.returncode == 0, f"tar -xzf {tarball()}: {done.stderr}"
    return (into / tops.pop()).resolve()


def files_in(folder):
    """Every file and folder below `folder`, as relative paths, folders ending in '/'."""
    return {str(p.relative_to(folder)) + ("/" if p.is_dir() else "")
            for p in folder.rglob("*")}


def soname(program):
    needed = re.findall(r"\(NEEDED\).*\[(liballeg[^]]*)\]",
                        subprocess.run(["readelf", "-d", program], capture_output=True,
                                       text=True).stdout)
    assert len(needed) == 1, f"{program} asks for Allegro as {needed}"
    return needed[0]


@pytest.fixture(scope="module")
def download(tmp_path_factory):
    return unpack(tmp_path_factory.mktemp("unpacked") / FOLDERS[0])


def test_the_folder_holds_the_game_and_its_library(download):
    held = files_in(download)
    library = soname(download / "chromafall")
    wanted = {"chromafall", "ku32.dat", library, "allegro-copyright", "LICENSE", "README.md",
              f"{APP}.desktop", "add-to-menu.sh", "remove-from-menu.sh",
              f"icons/hicolor/scalable/apps/{APP}.svg", "docs/screenshots/title.png"}
    sizes = os.environ.get("CHROMAFALL_ICON_SIZES", "").split()
    wanted |= {f"icons/hicolor/{s}x{s}/apps/{APP}.png" for s in sizes}
    assert wanted <= held, f"the download lacks {sorted(wanted - held)}"
    for program in ("chromafall", "add-to-menu.sh", "remove-from-menu.sh"):
        assert os.access(download / program, os.X_OK), f"{program} is not executable"
    runpath = subprocess.run(["readelf", "-d", download / "chromafall"], capture_output=True,
                             text=True).stdout
    assert re.search(r"\(RUNPATH\).*\[\$ORIGIN\]", runpath), "the program has no $ORIGIN run path"
    licence = (download / "allegro-copyright").read_text(errors="replace")
    assert "Allegro" in licence and re.search(r"(?i)giftware|licen[cs]e", licence), (
        "allegro-copyright does not give Allegro's licence"
    )


def test_plays_with_its_own_library(e2e, download):
    game = e2e.start_on_title(e2e.xserver(), program=download / "chromafall")
    maps = Path(f"/proc/{game.pid}/maps").read_text()
    loaded = {line.split(maxsplit=5)[5] for line in maps.splitlines()
              if len(line.split(maxsplit=5)) == 6 and "liballeg" in line}
    assert loaded == {str(download / soname(download / "chromafall"))}, (
        f"the game loaded Allegro from {sorted(loaded)}, not from its own folder"
    )
    assert game.signal(signal.SIGTERM), "the game ended before SIGTERM"
    game.check_exit(0, what="SIGTERM on the title screen")


def exec_path(value):
    """The program a launcher's Exec line runs: its string escapes, quoting and %% undone."""
    value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
        m.group(1), m.group(1)), value)
    if value.startswith('"') and value.endswith('"'):
        value = re.sub(r'\\(["`$\\])', r"\1", value[1:-1])
    return value.replace("%%", "%")


def menu(folder, script, data):
    return subprocess.run([str(folder / script)], env={**os.environ, "XDG_DATA_HOME": str(data)},
                          capture_output=True, text=True)


@pytest.mark.parametrize("name", FOLDERS)
def test_menu_scripts_add_and_remove_exactly_their_files(tmp_path, name):
    folder = unpack(tmp_path / name)
    data = tmp_path / "data home" / "share"
    # Another program's launcher and icon, there before and after.
    (data / "applications").mkdir(parents=True)
    (data / "applications" / "other.desktop").write_text("[Desktop Entry]\n")
    (data / "icons" / "hicolor" / "48x48" / "apps").mkdir(parents=True)
    (data / "icons" / "hicolor" / "48x48" / "apps" / "other.png").write_bytes(b"other")
    before = files_in(data)

    icons = {f"icons/{p}" for p in files_in(folder / "icons") if not p.endswith("/")}
    for time in ("first", "second"):
        done = menu(folder, "add-to-menu.sh", data)
        assert done.returncode == 0, f"add-to-menu.sh, the {time} time: {done.stderr}"
        added = {p for p in files_in(data) - before if not p.endswith("/")}
        assert added == {f"applications/{APP}.desktop"} | icons, (
            f"add-to-menu.sh, the {time} time, added {sorted(added)}"
        )
    for icon in icons:
        assert (data / icon).read_bytes() == (folder / icon).read_bytes(), f"{icon} differs"
    launcher = data / "applications" / f"{APP}.desktop"
    checked = subprocess.run(["desktop-file-validate", launcher], capture_output=True, text=True)
    assert checked.returncode == 0, f"desktop-file-validate: {checked.stdout}{checked.stderr}"
    lines = launcher.read_text().splitlines()
    program = str(folder / "chromafall")
    runs = [exec_path(line[5:]) for line in lines if line.startswith("Exec=")]
    tries = [exec_path(line[8:]) for line in lines if line.startswith("TryExec=")]
    assert runs == [program] and tries == [program], (
        f"the launcher runs {runs} and tries {tries}, not {program}"
    )

    done = menu(folder, "remove-from-menu.sh", data)
    assert done.returncode == 0, f"remove-from-menu.sh: {done.stderr}"
    assert files_in(data) == before, (
        f"remove-from-menu.sh left {sorted(files_in(data) - before)}, "
        f"took {sorted(before - files_in(data))}"
    )


def test_another_installs_launcher_is_left_alone(tmp_path, download):
    data = tmp_path / "data"
    launcher = data / "applications" / f"{APP}.desktop"
    launcher.parent.mkdir(parents=True)
    launcher.write_text("[Desktop Entry]\nExec=/somewhere/else/chromafall\n")
    before = files_in(data)
    for script in ("add-to-menu.sh", "remove-from-menu.sh"):
        done = menu(download, script, data)
        assert done.returncode == 1 and "another install" in done.stderr, (
            f"{script} over another install's launcher: exit {done.returncode}, {done.stderr!r}"
        )
        assert files_in(data) == before and "/somewhere/else/" in launcher.read_text(), (
            f"{script} changed the data folder over another install's launcher"
        )

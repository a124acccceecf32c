"""The program and its datafile copied into folders whose names hold letters beyond ASCII,
started from another folder in a UTF-8 and in a plain locale: it finds "ku32.dat" beside itself,
shows the title screen and ends on Escape; with the datafile missing, the message names the
folder as it is spelt."""

import shutil

import pytest

from advice import MISSING
from harness import build_path

NAMES = ["ñ", "日本語", "Ünïcødé dir", "a#b"]
LOCALES = ["C.UTF-8", "C"]


def copy_into(e2e, name, with_datafile):
    folder = e2e.folder(name)
    shutil.copy(build_path("chromafall"), folder / "chromafall")
    if with_datafile:
        shutil.copy(build_path("ku32.dat"), folder / "ku32.dat")
    return folder


@pytest.mark.parametrize("locale", LOCALES)
@pytest.mark.parametrize("name", NAMES)
def test_plays_from_the_folder(e2e, name, locale):
    folder = copy_into(e2e, name, True)
    game = e2e.start_game(e2e.xserver(), program=folder / "chromafall", env={"LC_ALL": locale})
    game.wait_title()
    game.escape_ends_game()


@pytest.mark.parametrize("locale", LOCALES)
@pytest.mark.parametrize("name", NAMES)
def test_names_the_missing_datafile(e2e, name, locale):
    folder = copy_into(e2e, name, False)
    game = e2e.start_game(e2e.xserver(), program=folder / "chromafall", env={"LC_ALL": locale})
    game.check_exit(1, f"chromafall: {MISSING} ({folder}/ku32.dat: cannot open: No such file or "
                       "directory)",
                    20, f"'{name}' in {locale}, no datafile")

"""The game installed with `cmake --install` into a scratch prefix: the program, stripped, and
its datafile together, the command in bin/ linking to them, the desktop files valid; the command
starts the game from another folder to the title screen, and Escape ends it with code 0."""

import subprocess

import pytest

from harness import build_path
from installed import CHECKS, Installed, runs_from_elsewhere


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    done = subprocess.run(["cmake", "--install", str(build_path()), "--prefix", str(prefix)],
                          capture_output=True, text=True)
    assert done.returncode == 0, f"cmake --install failed: {done.stdout[-800:]}{done.stderr}"
    return Installed(prefix, "bin", tmp_path_factory.mktemp("checks"))


@pytest.mark.parametrize("check", CHECKS, ids=[c.__name__ for c in CHECKS])
def test_installed_tree(tree, check):
    check(tree)


def test_command_plays(e2e, tree):
    runs_from_elsewhere(e2e, tree.command)

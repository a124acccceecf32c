"""Folders as deep as Linux allows, named with letters beyond ASCII: the program finds ku32.dat
beside itself by a path of 4000 bytes, and by one where its own path is 4095 bytes, the most
PATH_MAX (4096 with the null) allows (Linux starts no program by a longer one); it shows the
title and ends on Escape."""

import os
import shutil

import pytest

from harness import build_path


def deep_names(base, length):
    """Names of a chain of folders under `base` whose path is `length` bytes long: names of 200
    bytes ("ü" and "游" with ASCII), and a last one for what is left."""
    part = "Spiele-ü-游戏-".encode()
    left = length - len(os.fsencode(base))
    names = []
    while left > 0:
        size = 200 if left > 256 else left - 1
        name = b""
        while len(name) + len(part) <= size:
            name += part
        names.append(name + b"k" * (size - len(name)))
        left -= 1 + size
    return names


@pytest.mark.parametrize("datafile_path", [4000, 4093], ids=["4000", "program-4095"])
def test_plays_from_a_deep_folder(e2e, datafile_path):
    # The folder without "/ku32.dat"; a path this long cannot be named in one call, so the chain
    # is made step by step and the program started there as ./chromafall.
    names = deep_names(e2e.tmp, datafile_path - 9)
    fd = os.open(e2e.tmp, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in names:
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        for source, target in [("chromafall", "chromafall"), ("ku32.dat", "ku32.dat")]:
            with open(build_path(source), "rb") as src, \
                    open(target, "wb", opener=lambda p, f: os.open(p, f, 0o755, dir_fd=fd)) as dst:
                shutil.copyfileobj(src, dst)
        folder = f"/proc/{os.getpid()}/fd/{fd}"  # the deep folder, by a short name
        game = e2e.start_game(e2e.xserver(), program="./chromafall", cwd=folder)
    finally:
        os.close(fd)
    game.wait_title()
    game.escape_ends_game()

"""The program copied without its datafile into folders whose names hold a newline, a tab or an
escape character, a C1 control, a line or paragraph separator or bytes that are not UTF-8: the
message that the datafile is missing is one line, with the folder's control characters written
as \\n, \\t and \\x1b, the C1 controls and the separators as \\u009b and \\u2028, the stray
bytes as \\x9b, and the exit code is 1."""

import os
import shutil

import pytest

from advice import MISSING
from harness import build_path

# The folder's name as bytes, and as the line shows it.
CASES = [
    (b"x\ny", "x\\ny"),
    (b"tab\there", "tab\\there"),
    (b"esc\x1b[31mred", "esc\\x1b[31mred"),
    (b"all\n\t\x1b\x01\x7f", "all\\n\\t\\x1b\\x01\\x7f"),
    (b"csi\xc2\x9b31m", "csi\\u009b31m"),
    (b"nel\xc2\x85", "nel\\u0085"),
    (b"lone\x9b31m", "lone\\x9b31m"),
    (b"line\xe2\x80\xa8sep", "line\\u2028sep"),
    (b"para\xe2\x80\xa9sep", "para\\u2029sep"),
    (b"bad\xff\xfe", "bad\\xff\\xfe"),
]


@pytest.mark.parametrize("name, shown", CASES, ids=[c[1] for c in CASES])
def test_missing_datafile_named_in_one_line(e2e, name, shown):
    folder = os.fsencode(e2e.tmp) + b"/" + name
    os.mkdir(folder)
    program = os.fsdecode(folder + b"/chromafall")
    shutil.copy(build_path("chromafall"), program)
    game = e2e.start_game(e2e.xserver(), program=program)
    expected = (f"chromafall: {MISSING} ({e2e.tmp}/{shown}/ku32.dat: cannot open: No such file "
                "or directory)")
    game.check_exit(1, expected, 20, f"folder '{shown}', no datafile")

#!/usr/bin/env python3
"""Writes the fuzzer's kept corpus (tests/fuzz/corpus/) from a built ku32.dat.

    tests/fuzz/make_corpus.py build/ku32.dat tests/fuzz/corpus

The built file itself; the same with its two big pictures (the board's well and the title)
swapped for a block's 32x32 sprite, which still loads and draws; and a few files cut or damaged
from that one, each stopped at another step of the way in: the check, Allegro's loader, the
checks of the objects the game draws.
"""
import os
import sys

HEADER = 12  # pack magic, datafile magic, object count


def u32(b, at):
    return int.from_bytes(b[at:at + 4], "big")


def records(b):
    """Each object's record: its properties, then its type, sizes and data."""
    out, at = [], HEADER
    for _ in range(u32(b, 8)):
        start = at
        while b[at:at + 4] == b"prop":
            at += 12 + u32(b, at + 8)
        body = at
        at += 12 + u32(b, at + 8)
        out.append((b[start:body], b[body:at]))
    assert at == len(b), "records do not fill the file"
    return out


def datafile(head, recs, count=None):
    count = len(recs) if count is None else count
    return head[:8] + count.to_bytes(4, "big") + b"".join(p + d for p, d in recs)


def main():
    built, folder = sys.argv[1], sys.argv[2]
    real = open(built, "rb").read()
    head, recs = real[:HEADER], records(real)
    block = recs[67][1]  # a 32x32 RLE sprite
    small_recs = [(p, block) if n in (0, 69) else (p, d) for n, (p, d) in enumerate(recs)]
    small = datafile(head, small_recs)

    def damaged(at_object, offset, value):
        b = bytearray(small)
        at = HEADER + sum(len(p) + len(d) for p, d in small_recs[:at_object])
        at += len(small_recs[at_object][0]) + 12 + offset
        b[at:at + len(value)] = value
        return bytes(b)

    files = {
        "real.dat": real,
        "small-pictures.dat": small,
        # The check and the loader take it; the game lacks the objects it draws.
        "first-twenty-objects.dat": datafile(head, small_recs[:20]),
        "no-objects.dat": datafile(head, []),
        # Cut inside the clock's first picture: the check refuses it.
        "cut-in-a-picture.dat": small[:len(small) - 8 * 6183 + 3000],
        # A clock picture of 32x96 pixels in place of 96x32: the object checks refuse it.
        "clock-turned.dat": damaged(90, 2, (32).to_bytes(2, "big") + (96).to_bytes(2, "big")),
        # A block's first run made longer than its row: the check refuses it.
        "row-too-wide.dat": damaged(78, 10, (40).to_bytes(2, "little")),
    }
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

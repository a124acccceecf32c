#!/usr/bin/env python3
"""Gives a Windows program's version resource other string values, in place.

NSIS makes the uninstaller from the setup's own program, version resource included, so that
Explorer and Task Manager would call the uninstaller "setup". makensis runs this on the
uninstaller before packing it (!uninstfinalize in chromafall.nsi):

    uninstaller_version.py FILE NAME=VALUE...

Each NAME of the StringFileInfo tables takes VALUE; the fixed part (the version numbers) stays.
The new resource must fit in the old one's room (the file keeps its layout): it fails with a
line on stderr and exit code 1 when it does not, or when FILE has no version resource. An NSIS
program checks itself at start against a CRC-32 of everything past its first 512 bytes, kept in
its last four: that is written again.
"""
import struct
import sys
import zlib

RT_VERSION = 16


class Unfit(Exception):
    pass


def align4(n):
    return (n + 3) & ~3


def resource_data(image):
    """The file offset and size of the first version resource."""
    if image[:2] != b"MZ":
        raise Unfit("not a Windows program")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise Unfit("not a Windows program")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    table = []
    for i in range(sections):
        entry = optional + optional_size + 40 * i
        size, rva, raw_size, raw = struct.unpack_from("<IIII", image, entry + 8)
        table.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in table:
            if start <= rva < start + size:
                return raw + rva - start
        raise Unfit("an address outside every section")

    if not resource_rva:
        raise Unfit("no resources")
    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", image, directory + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", image, directory + 16 + 8 * i)

    node = None
    for name, target in entries(base):
        if name == RT_VERSION:
            node = target
    if node is None:
        raise Unfit("no version resource")
    # The type's first name, then its first language, down to the data entry.
    while node & 0x80000000:
        node = next(entries(base + (node & 0x7FFFFFFF)))[1]
    data_rva, size = struct.unpack_from("<II", image, base + node)
    return offset(data_rva), size


def parse(block, at):
    """One node of the version tree: (key, value type, value bytes, children), its end."""
    length, value_length, value_type = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_end = at + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at + 6:key_end].decode("utf-16-le")
    value_at = align4(key_end + 2)
    value_size = value_length * 2 if value_type == 1 else value_length
    value = block[value_at:value_at + value_size]
    children = []
    child = align4(value_at + value_size)
    while child < end:
        node, child = parse(block, child)
        children.append(node)
        child = align4(child)
    return (key, value_type, value, children), end


def build(node):
    key, value_type, value, children = node
    head = key.encode("utf-16-le") + b"\0\0"
    body = bytearray(6 + len(head))
    body[6:] = head
    body += b"\0" * (align4(len(body)) - len(body))
    body += value
    for child in children:
        body += b"\0" * (align4(len(body)) - len(body))
        body += build(child)
    value_length = len(value) // 2 if value_type == 1 else len(value)
    struct.pack_into("<HHH", body, 0, len(body), value_length, value_type)
    return bytes(body)


def set_strings(node, values, seen):
    key, value_type, value, children = node
    if key in values and not children:
        value = (values[key] + "\0").encode("utf-16-le")
        seen.add(key)
    return (key, value_type, value, [set_strings(c, values, seen) for c in children])


def main(argv):
    if len(argv) < 3 or any("=" not in pair for pair in argv[2:]):
        print("usage: uninstaller_version.py FILE NAME=VALUE...", file=sys.stderr)
        return 2
    path = argv[1]
    values = dict(pair.split("=", 1) for pair in argv[2:])
    try:
        with open(path, "rb") as f:
            image = bytearray(f.read())
        at, size = resource_data(image)
        tree, _ = parse(bytes(image[at:at + size]), 0)
        seen = set()
        block = build(set_strings(tree, values, seen))
        missing = sorted(set(values) - seen)
        if missing:
            raise Unfit("no string " + ", ".join(missing) + " in the version resource")
        if len(block) > size:
            raise Unfit(f"the new version resource takes {len(block)} bytes, the old {size}")
        image[at:at + size] = block + b"\0" * (size - len(block))
        if b"NullsoftInst" in image:
            struct.pack_into("<I", image, len(image) - 4, zlib.crc32(image[512:-4]))
    except (Unfit, struct.error, UnicodeDecodeError, StopIteration) as problem:
        print(f"uninstaller_version.py: {path}: {problem}", file=sys.stderr)
        return 1
    with open(path, "r+b") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Writes a few small program images as a seed corpus for fuzz_loader: make_seeds.py <directory>."""
import os
import struct
import sys

NAMES = ["IMPORT", "CLASS", "GLOBAL", "LOCAL", "PROGRAM", "STRUC", "REAL", "TEXT",
         "BOOL", "PICTURE", "MAP", "BACKGRND", "SPRITE", "SOUND", "MUSIC", "PALETTE"]


def node(flags, elem, ds=-1, di=-1, ref_kind=0, ref=0, icon=-1, text=-1):
    return struct.pack("<IIiiiiii", flags, ref_kind, ref, ds, di, icon, text, elem)


def sized(b):
    return struct.pack("<I", len(b)) + b


def image(sections, alternate=False):
    """sections: {index: (count, bytes, extra2)}"""
    table = b""
    data = b""
    for i, name in enumerate(NAMES):
        count, body, extra2 = sections.get(i, (0, b"", 0))
        table += struct.pack("<II8sIIII", len(body), count, name.ljust(8).encode(), 0, extra2, 0, 0)
        data += body
    magic = b"REL" if alternate else b"KUV"
    return magic + b"\x01" + struct.pack("<III", 2110, 528, 16) + table + data


def texts(blocks, alternate=False):
    """blocks: [(language, [text bytes])]"""
    out = b""
    for lang, items in blocks:
        out += struct.pack("<II", lang, 1252)
        for t in items:
            if alternate:
                t = bytes((0xA5 - c) & 0xFF for c in t)
            out += sized(t)
    return out


def main_forests(extra_global=b"", extra_count=0):
    local = node(1, 47, 4, 0) + node(0, 43, 6, 0)
    program = node(0, 47)
    glob = node(2 if extra_count else 0, 47, 3, 0, text=0) + extra_global
    return {2: (1 + extra_count, glob, 0), 3: (2, local, 0), 4: (1, program, 0)}


def seeds():
    yield "minimal", image(main_forests())
    s = main_forests()
    s[6] = (2, struct.pack("<dd", 1.5, -1.0), 0)
    s[7] = (2, texts([(9, [b"Title", b""]), (7, [b"Titel", b"Nur"]), (0, [b"x", b"y"])]), 3)
    s[8] = (2, b"\x00\x05", 0)
    yield "values", image(s)
    a = dict(s)
    a[7] = (2, texts([(9, [b"Title", b"abc"])], True), 1)
    yield "alternate", image(a, True)
    # A global list of size 3.5 with a number member, an index of -1 and a step.
    lst = (node(3, 56) + node(3, 255) + node(0, 26 - 6) + node(3, 27) + node(0, 22) +
           node(2, 43, 6, 0) + node(2, 256, 6, 1) + node(0, 257, 6, 0))
    s = main_forests(lst, 8)
    s[6] = (2, struct.pack("<dd", 1.5, -1.0), 0)
    yield "list", image(s)
    s = main_forests()
    icon = bytes(range(40))
    s[9] = (2, sized(icon) + sized(icon[:5]), 0)
    s[10] = (1, struct.pack("<II", 2, 1) + struct.pack("<IIII", 0, 7, 5, 1 << 27), 0)
    s[11] = (1, struct.pack("<II", 64, 16) + sized(b"\x01\x02\x03"), 0)
    hdr = struct.pack("<IIIHHiid", 2, 1, 5, 32, 32, 55, 1000, 8.0)
    s[12] = (1, hdr + sized(b"ab") + sized(b"c"), 0)
    wav = struct.pack("<HHIIHHH", 85, 1, 22050, 4000, 1, 0, 12) + bytes(12) + b"mp3"
    s[13] = (2, struct.pack("<IIHBB", 4, 11025, 1, 1, 8) + b"\x80\x80\x80\x80" +
             struct.pack("<IIHBB", len(wav), 22050, 85, 1, 0) + wav, 0)
    s[14] = (1, sized(b"MThd\x00\x00\x00\x06"), 0)
    yield "resources", image(s)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "corpus"
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name + ".kuv"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

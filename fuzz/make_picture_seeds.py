#!/usr/bin/env python3
"""Writes small picture and icon files as seed corpora for the picture fuzz targets:
make_picture_seeds.py <directory>  ->  <directory>/bmp, jpeg, avi, ico, sprite.

The JPEG seeds come from cjpeg (Debian's libjpeg-turbo-progs); the others are made here."""
import os
import struct
import subprocess
import sys
import tempfile


def bmp(width, height, bits, data, colors=b"", compression=0, used=0, header=40):
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(data), 2835, 2835, used, 0)
    info = info.ljust(header, b"\0")
    offset = 14 + len(info) + len(colors)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colors + data


def rows(width, height, bits, pixel):
    out = b""
    for y in range(height):
        if bits >= 8:
            row = b"".join(pixel(x, y) for x in range(width))
        else:
            values = [pixel(x, y) for x in range(width)]
            per = 8 // bits
            row = bytes(sum(v << (8 - bits * (k + 1)) for k, v in enumerate(values[i:i + per]))
                        for i in range(0, width, per))
        out += row + b"\0" * (-len(row) % 4)
    return out


def palette(n):
    return b"".join(struct.pack("<BBBB", (i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0) for i in range(n))


def bmp_seeds():
    yield "24", bmp(7, 5, 24, rows(7, 5, 24, lambda x, y: bytes([x * 30, y * 40, 140])))
    yield "32", bmp(3, 3, 32, rows(3, 3, 32, lambda x, y: bytes([140, 34, 149, 0]) if x == y else b"\1\2\3\4"))
    yield "16", bmp(5, 2, 16, rows(5, 2, 16, lambda x, y: struct.pack("<H", x * 1000 + y)))
    yield "8", bmp(6, 4, 8, rows(6, 4, 8, lambda x, y: bytes([(x + y) % 16])), palette(16), used=16)
    yield "4", bmp(9, 2, 4, rows(9, 2, 4, lambda x, y: (x + y) % 16), palette(16))
    yield "1", bmp(17, 3, 1, rows(17, 3, 1, lambda x, y: (x ^ y) & 1), palette(2))
    yield "rle8", bmp(8, 3, 8, bytes([4, 1, 0, 3, 2, 3, 4, 0, 1, 5, 0, 0, 0, 2, 1, 1, 3, 7, 0, 1]), palette(8), 1, 8)
    yield "rle4", bmp(8, 2, 4, bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 8, 0x77, 0, 1]), palette(16), 2)
    yield "v5", bmp(2, 2, 24, rows(2, 2, 24, lambda x, y: b"\x10\x20\x30"), header=124)


def chunk(ident, data):
    return ident + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)


def avi(width, height, frame, before=b""):
    avih = bytearray(56)
    struct.pack_into("<II", avih, 32, width, height)
    hdrl = b"hdrl" + chunk(b"avih", bytes(avih)) + chunk(b"strl", b"strh" + bytes(9))
    movi = b"movi" + before + chunk(b"00db", frame)
    body = b"AVI " + b"LIST" + struct.pack("<I", len(hdrl)) + hdrl + chunk(b"JUNK", bytes(12))
    body += b"LIST" + struct.pack("<I", len(movi)) + movi
    return b"RIFF" + struct.pack("<I", len(body)) + body


def avi_seeds():
    frame = b"".join(struct.pack("<H", (x * 997 + y * 31) & 0x7FFF) for y in range(6) for x in range(6))
    frame = b"".join(frame[12 * y:12 * y + 12] for y in range(6))
    yield "plain", avi(6, 6, frame)
    yield "chunks", avi(6, 6, frame[:40], chunk(b"01wb", b"\1\2\3") + chunk(b"00dc", b"x"))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, datas = b"", b""
    for side, bits, dir_colors, dir_bits in images:
        colors = 1 << bits
        data = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, bits, 0, 0, 0, 0, 0, 0) + palette(colors)
        data += bytes((i * 7) & (colors - 1) for i in range(side * side * bits // 8)) + bytes(side * 4)
        entries += struct.pack("<BBBBHHII", side, side, dir_colors, 0, 1, dir_bits, len(data), offset)
        offset += len(data)
        datas += data
    return head + entries + datas


def ico_seeds():
    yield "256", ico([(32, 8, 0, 8)])
    yield "16", ico([(32, 4, 16, 4)])
    yield "small", ico([(16, 4, 16, 4), (16, 8, 0, 0)])
    yield "mixed", ico([(32, 4, 16, 4), (32, 8, 0, 8), (48, 8, 0, 8)])


def jpeg_seeds(tmp):
    ppm = os.path.join(tmp, "seed.ppm")
    pgm = os.path.join(tmp, "seed.pgm")
    with open(ppm, "wb") as f:
        f.write(b"P6 24 16 255\n" + bytes((x * 10 + c * 60 + y * 5) & 255 for y in range(16) for x in range(24)
                                          for c in range(3)))
    with open(pgm, "wb") as f:
        f.write(b"P5 20 12 255\n" + bytes((x * 12 + y * 9) & 255 for y in range(12) for x in range(20)))
    for name, source, options in [("baseline", ppm, []), ("progressive", ppm, ["-progressive"]),
                                  ("grey", pgm, []), ("restart", ppm, ["-restart", "1", "-quality", "40"]),
                                  ("h1v1", ppm, ["-sample", "1x1"])]:
        yield name, subprocess.run(["cjpeg", *options, source], check=True, capture_output=True).stdout


def sprite(phases, directions, standing, width, height, colors, pixels, coded=None):
    head = b"KSPR" + struct.pack("<3I2H2Id2H", phases, directions, standing, width, height, 55, 1000, 8.0,
                                 colors, 0 if coded is None else 1)
    table = b"".join(struct.pack("<4B", (i * 3) & 255, (i * 5) & 255, (i * 7) & 255, 0) for i in range(colors))
    if coded is None:
        return head + table + pixels
    return head + table + struct.pack("<I", len(coded)) + coded


def sprite_seeds():
    yield "plain", sprite(2, 2, 1, 3, 2, 10, bytes(range(24)) * 1)
    yield "colors", sprite(1, 1, 1, 4, 4, 256, bytes(range(0, 256, 16)))
    yield "coded", sprite(1, 1, 1, 4, 1, 224, b"", coded=bytes([0, 0, 5, 6, 7, 8]))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_picture_seeds.py <directory>")
    top = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        for kind, seeds in [("bmp", bmp_seeds()), ("avi", avi_seeds()), ("ico", ico_seeds()), ("sprite", sprite_seeds()), ("jpeg", jpeg_seeds(tmp))]:
            os.makedirs(os.path.join(top, kind), exist_ok=True)
            for name, data in seeds:
                with open(os.path.join(top, kind, name), "wb") as f:
                    f.write(data)


if __name__ == "__main__":
    main()

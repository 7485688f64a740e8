"""Writes the walker's frames for playfield.kvs: a round figure seen from above in four directions
(right, up, left, down), standing and with either foot forward, as 32 x 32 24-bit BMP files."""
import math
import struct

TRANSPARENT, SHADOW = (149, 34, 140), (97, 30, 111)
BODY, FEET, EYES = (255, 182, 0), (178, 89, 0), (0, 0, 0)


def bmp(rows):
    data = b""
    for row in rows:  # bottom row first
        data += b"".join(bytes((b, g, r)) for r, g, b in row)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 32, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def frame(direction, phase):
    angle = direction * math.pi / 2
    fx, fy = math.cos(angle), math.sin(angle)  # forward
    sx, sy = -fy, fx                            # to the left
    rows = [[TRANSPARENT] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            dx, dy = x - 15.5, y - 15.5
            if (dx - 2) ** 2 + (dy + 2) ** 2 < 100:
                rows[y][x] = SHADOW
    stride = (0, 4, -4)[phase]
    for side, shift in ((1, stride), (-1, -stride)):
        cx, cy = 15.5 + side * 6 * sx + shift * fx, 15.5 + side * 6 * sy + shift * fy
        for y in range(32):
            for x in range(32):
                if (x - cx) ** 2 + (y - cy) ** 2 < 12:
                    rows[y][x] = FEET
    for y in range(32):
        for x in range(32):
            if (x - 15.5) ** 2 + (y - 15.5) ** 2 < 64:
                rows[y][x] = BODY
    for side in (1, -1):
        ex, ey = 15.5 + 5 * fx + side * 3 * sx, 15.5 + 5 * fy + side * 3 * sy
        for y in range(32):
            for x in range(32):
                if (x - ex) ** 2 + (y - ey) ** 2 < 2.5:
                    rows[y][x] = EYES
    return rows


for d in range(4):
    for p in range(3):
        with open(f"walker_{d}{p}.bmp", "wb") as f:
            f.write(bmp(frame(d, p)))

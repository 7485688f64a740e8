"""The palette and the true-colour conversion written down a second time, in Python, for checking the
run-time's files: the 224 colours, the nearest-colour lookup, error diffusion and the BMP translation
table; and the run-time's own files decoded (RLE8 BMP, ICO)."""
import struct

SHADE_FACTORS = (216, 176, 132, 88, 44)
BASE_COLORS = [
    (255, 0, 0), (255, 72, 72), (255, 116, 116), (255, 166, 158), (255, 220, 210), (255, 114, 0),
    (255, 198, 150), (255, 182, 0), (255, 192, 96), (255, 255, 0), (255, 255, 128), (255, 255, 192),
    (178, 255, 0), (0, 255, 0), (128, 255, 128), (192, 255, 192), (0, 255, 146), (138, 255, 222),
    (0, 255, 255), (0, 186, 255), (124, 222, 255), (0, 128, 255), (0, 0, 255), (72, 80, 255),
    (128, 144, 255), (154, 192, 255), (210, 238, 255), (114, 0, 255), (174, 0, 255), (198, 162, 255),
    (255, 0, 255), (255, 128, 255), (255, 0, 138), (255, 128, 192), (255, 186, 210),
]
TRANSPARENT = (149, 34, 140)
SHADOW = (97, 30, 111)


def palette():
    """256 (r, g, b) entries."""
    p = [TRANSPARENT, SHADOW]
    for base in BASE_COLORS:
        p.append(base)
        p.extend(tuple(c * f // 256 for c in base) for f in SHADE_FACTORS)
    p.extend(((2805 - 255 * g) // 11,) * 3 for g in range(12))
    p.extend([(0, 0, 0)] * 32)
    return p


PALETTE = palette()
_nearest = {}


def rgb_to_index(r, g, b):
    key = (r >> 2, g >> 2, b >> 2)
    if key not in _nearest:
        er, eg, eb = ((v << 2) | (v >> 4) for v in key)
        best, best_d = 2, 1 << 30
        for i in range(2, 224):
            pr, pg, pb = PALETTE[i]
            d = abs(er - pr) + abs(eg - pg) + abs(eb - pb)
            if d < best_d:
                best, best_d = i, d
        _nearest[key] = best
    return _nearest[key]


def diffuse(width, height, rgb, reserved):
    """rgb: (r, g, b) per pixel, rows bottom first; gives the indices in the same order."""
    prev = [[0, 0, 0] for _ in range(width + 2)]
    out = []
    for y in range(height):
        cur = [[0, 0, 0] for _ in range(width + 2)]
        for x in range(width):
            src = rgb[y * width + x]
            if reserved and src in (TRANSPARENT, SHADOW):
                out.append(0 if src == TRANSPARENT else 1)
                continue
            adj = []
            for k in range(3):
                e = cur[x][k] + prev[x + 1][k] + prev[x + 2][k]
                v = src[k] - int(5 * e / 8)  # the division truncates toward zero
                adj.append(min(255, max(0, v)))
            i = rgb_to_index(*adj)
            cur[x + 1] = [PALETTE[i][k] - src[k] for k in range(3)]
            out.append(i)
        prev = cur
    return out


def translate(colors_bgra):
    """The translation of a colour table (4 bytes an entry): exact palette entry 0 or 1, else nearest."""
    t = [223] * 256
    for i in range(len(colors_bgra) // 4):
        b, g, r, a = colors_bgra[4 * i:4 * i + 4]
        if (r, g, b, a) == (*TRANSPARENT, 0):
            t[i] = 0
        elif (r, g, b, a) == (*SHADOW, 0):
            t[i] = 1
        else:
            t[i] = rgb_to_index(r, g, b)
    return t


def read_rle8_bmp(data):
    """(width, height, indices bottom row first) of a BMP the run-time wrote."""
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    assert struct.unpack_from("<HI", data, 28) == (8, 1)
    pixels = [[] for _ in range(height)]
    at, y = offset, 0
    while True:
        count, value = data[at], data[at + 1]
        at += 2
        if count:
            pixels[y].extend([value] * count)
        elif value == 0:
            y += 1
        elif value == 1:
            break
        else:
            pixels[y].extend(data[at:at + value])
            at += value + (value & 1)
    assert all(len(row) == width for row in pixels)
    return width, height, [v for row in pixels for v in row]


def read_written_ico(data):
    """The 1024 indices and the mask bits of an ICO the run-time wrote."""
    assert len(data) == 2238
    pixels = list(data[22 + 40 + 1024:22 + 40 + 2048])
    mask = [(data[2110 + i // 8] >> (7 - i % 8)) & 1 for i in range(1024)]
    return pixels, mask

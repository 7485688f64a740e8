"""The palette and the true-colour conversion written down a second time, in Python, for checking the
run-time's files: the 224 colours, the nearest-colour lookup, error diffusion, the BMP translation
table, the filter pixels with smooth resampling; and the run-time's own files decoded (RLE8 BMP, ICO)."""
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


def diffuse_pixel(cur, prev, x, src):
    """The index of pixel x of (r, g, b) src with its neighbours' errors taken in; stores its own."""
    adj = []
    for k in range(3):
        e = cur[x][k] + prev[x + 1][k] + prev[x + 2][k]
        adj.append(min(255, max(0, src[k] - int(5 * e / 8))))  # the division truncates toward zero
    i = rgb_to_index(*adj)
    cur[x + 1] = [PALETTE[i][k] - src[k] for k in range(3)]
    return i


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
            out.append(diffuse_pixel(cur, prev, x, src))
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


def filter_pixel(index):
    """(blue, green, red, transparency, shadow) of an index."""
    if index == 0:
        return (0, 0, 0, 255, 0)
    if index == 1:
        return (0, 0, 0, 0, 255)
    r, g, b = PALETTE[index]
    return (b, g, r, 0, 0)


def mitchell(t):
    t = abs(t)
    if t < 1:
        return (7 * t * t * t - 12 * t * t + 16.0 / 3) / 6
    if t < 2:
        return (-7.0 / 3 * t * t * t + 12 * t * t - 20 * t + 32.0 / 3) / 6
    return 0.0


def clamp_byte(v):
    return 0 if not v > 0 else (255 if v >= 255 else round(v))


def resample(samples, m):
    """One line of filter pixels (n of them) to m, by the cubic filter."""
    n = len(samples)
    s = m / n
    f = 1 / s if m < n else 1.0
    r = 2 * f + 0.0000001
    out = []
    for i in range(m):
        pos = i / s
        lo, hi = max(0, round(pos - r)), min(n - 1, round(pos + r))
        weights = [mitchell(abs(k - pos) / f) / f for k in range(lo, hi + 1)]
        total = sum(weights)
        if total != 0 and total != 1:
            weights = [w / total for w in weights]
        c = [0.0] * 5
        for w, k in zip(weights, range(lo, hi + 1)):
            for ch in range(5):
                c[ch] += w * samples[k][ch]
        ts = c[3] + c[4]
        if 0.0001 < ts < 254:
            gain = 1 / (1 - ts / 1024)
            c[0], c[1], c[2] = c[0] * gain, c[1] * gain, c[2] * gain
        out.append(tuple(clamp_byte(v) for v in c))
    return out


def resize_smooth(width, height, indices, w, h):
    """Filter pixels of the resized picture, rows bottom first."""
    px = [filter_pixel(i) for i in indices]
    rows = [px[y * width:(y + 1) * width] for y in range(height)]

    def columns_to(rows_, m):
        cols = [resample([row[x] for row in rows_], m) for x in range(len(rows_[0]))]
        return [[col[y] for col in cols] for y in range(m)]

    if h < height:  # the height shrinks: the vertical pass first
        rows = columns_to(rows, h)
        rows = [resample(row, w) for row in rows]
    else:
        rows = [resample(row, w) for row in rows]
        rows = columns_to(rows, h)
    return [p for row in rows for p in row]


def filter_to_indices(width, height, pixels, dither):
    """Filter pixels back to indices: mostly transparent 0, mostly shadow 1, else the colour."""
    prev = [[0, 0, 0] for _ in range(width + 2)]
    out = []
    for y in range(height):
        cur = [[0, 0, 0] for _ in range(width + 2)]
        for x in range(width):
            b, g, r, t, s = pixels[y * width + x]
            if t > 128:
                out.append(0)
                continue
            if t + s > 128:
                out.append(1)
                continue
            if not dither:
                out.append(rgb_to_index(r, g, b))
                continue
            out.append(diffuse_pixel(cur, prev, x, (r, g, b)))
        prev = cur
    return out

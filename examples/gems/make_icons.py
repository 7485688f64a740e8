"""Writes the map icons for gems.kvs as 32 x 32 24-bit BMP files: grass, a brick wall, and a gem lying
in the grass. Every colour is one of the run-time's palette colours, so the icons show exactly as drawn."""
import struct


def shade(rgb, factor):
    """A darker shade of a palette base colour, as the palette makes them (factor 216, 176, 132, 88 or 44)."""
    return tuple(c * factor // 256 for c in rgb)


GREEN, CYAN, SKY, PALE = (0, 255, 0), (0, 186, 255), (124, 222, 255), (210, 238, 255)
GRASS, BLADE = shade(GREEN, 132), shade(GREEN, 88)
BRICK, MORTAR = (162, 162, 162), (115, 115, 115)  # two of the greys
GEM_DARK = shade(CYAN, 176)


def bmp(pixel):
    """pixel(x, y) gives the (r, g, b) of column x, row y counted upwards."""
    data = b"".join(bytes(reversed(pixel(x, y))) for y in range(32) for x in range(32))
    info = struct.pack("<IiiHHIIiiII", 40, 32, 32, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def grass(x, y):
    # Short blades in a fixed scatter: two pixels high, one in every few cells of a 5 x 7 lattice.
    blade = (x * 7 + (y // 2) * 11) % 23 == 0
    return BLADE if blade else GRASS


def wall(x, y):
    row = y // 8                       # bricks 16 x 8, every other row shifted by half a brick
    joint = (x + 8 * (row % 2)) % 16 == 0
    return MORTAR if y % 8 == 0 or joint else BRICK


def gem(x, y):
    d = abs(x - 15.5) + abs(y - 15.5)  # a diamond around the centre
    if d > 11:
        return grass(x, y)
    if d > 9.5:
        return GEM_DARK
    if x < 14 and y > 17:              # the upper left facet catches the light
        return PALE if d < 5 else SKY
    return CYAN


for name, pixel in (("grass", grass), ("wall", wall), ("gem", gem)):
    with open(f"{name}.bmp", "wb") as f:
        f.write(bmp(pixel))

"""The playfield as the window shows it: a program puts a box into the back buffer, icons over it and
sprites by level and y (one with a status bar), and the X screenshot of its client area must hold exactly
the palette colours a painter's model of the same scene gives, at zoom 1, twice as large, half (each
pixel the average of four) and at a fractional zoom centred between borders. The window is resized from
the Windows side (tests/win32/playfield_probe), which also gives the client area's place on the screen."""
import struct
import subprocess
import unittest

import kwine
from reference import PALETTE

RUN_ALONE = True  # screenshots: no other window may cover this one

PROBE = kwine.WIN32_BIN / "kuvix_playfield_probe.exe"
TITLE = "Playfield"
W, H = 480, 320

BOX, PLAIN, MIXED, HERO, LOW, HIGH_A, HIGH_B = 50, 120, 130, 160, 100, 26, 80


def bmp24(width, height, index_at):
    """A 24-bit BMP whose pixel (x, y) (y up) has the palette colour of index_at(x, y)."""
    data = b""
    for y in range(height):
        row = b"".join(bytes(reversed(PALETTE[index_at(x, y)])) for x in range(width))
        data += row + b"\0" * (-len(row) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def program():
    rows = []
    for y in range(10):  # the bottom row first
        cells = ["@clear"] * 15
        if y == 1:
            cells[2], cells[4] = "@plain", "@mixed"
        rows.append("  row " + " ".join(cells))
    return f"""# A composed playfield, shown until the window is closed.
icon clear = fill 0
icon plain = fill {PLAIN}
icon mixed = file "mixed.bmp"
sprite hero = frames "hero.bmp" steps=0 level=0
sprite low = frames "low.bmp" steps=0 level=4294967295
sprite high_a = frames "a.bmp" steps=0 level=5
sprite high_b = frames "b.bmp" steps=0 level=5
picture box = fill 96 64 {BOX}
map field = cells 15 10
""" + "\n".join(rows) + f"""
function main "{TITLE}"
  in
    command_line
  out
    return_code
  do
    background_put background_put_picture=@box background_put_x=1 background_put_y=1
    sprite0_x 2.5
    sprite0_y 1.25
    @low [id=254] true
    @low [id=250] 4
    @low [id=251] 1
    @high_a [id=254] true
    @high_a [id=250] 7
    @high_a [id=251] 2
    @high_a [id=637] 0.3
    @high_b [id=254] true
    @high_b [id=250] 7.5
    @high_b [id=251] 1.75
    wait 60
"""


def expected_frame():
    """The frame buffer of the scene, painted in the display's order; rows bottom first."""
    f = [[223] * W for _ in range(H)]

    def fill(x1, y1, x2, y2, index):
        for y in range(max(0, y1), min(H, y2 + 1)):
            for x in range(max(0, x1), min(W, x2 + 1)):
                f[y][x] = index

    fill(32, 32, 127, 95, BOX)                # the back buffer
    fill(128, 32, 159, 63, LOW)               # level -1, below the icons
    fill(64, 32, 95, 63, PLAIN)               # a plain icon
    fill(128, 32, 143, 63, MIXED)             # the opaque half of the mixed icon
    fill(80, 40, 111, 71, HERO)               # level 0
    fill(224, 64, 255, 95, HIGH_A)            # level 5, higher: drawn first
    fill(224, 64, 255, 64, 212)               # its status bar: the bottom row,
    for y in range(65, 93):                   # the side edges,
        f[y][224] = f[y][255] = 212
    fill(224, 93, 255, 95, 223)               # and 30 % of the top rows in yellow
    fill(224, 93, 233, 95, 56)
    fill(240, 56, 271, 87, HIGH_B)            # level 5, lower: on top
    return f


class Playfield(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp_dir = kwine.TempDir()
        tmp = cls.tmp_dir.__enter__()
        (tmp / "hero.bmp").write_bytes(bmp24(32, 32, lambda x, y: HERO))
        (tmp / "low.bmp").write_bytes(bmp24(32, 32, lambda x, y: LOW))
        (tmp / "a.bmp").write_bytes(bmp24(32, 32, lambda x, y: HIGH_A))
        (tmp / "b.bmp").write_bytes(bmp24(32, 32, lambda x, y: HIGH_B))
        (tmp / "mixed.bmp").write_bytes(bmp24(32, 32, lambda x, y: MIXED if x < 16 else 0))
        (tmp / "playfield.kvs").write_text(program())
        image = tmp / "playfield.kuv"
        subprocess.run([str(kwine.host_tool("kuvix-asm")), str(tmp / "playfield.kvs"), "-o", str(image)],
                       check=True)
        exe = kwine.join(image, tmp / "playfield.exe")
        cls.proc, cls.window = kwine.start_with_window(exe, (), TITLE, timeout=90)
        cls.frame = expected_frame()

    @classmethod
    def tearDownClass(cls):
        if cls.window is not None:
            kwine.xdotool("windowfocus", cls.window)
            kwine.xdotool("key", "alt+F4")
            kwine.finish(cls.proc, timeout=30)
        cls.tmp_dir.__exit__(None, None, None)

    def client(self, size=None):
        """Resizes the client area (if asked) and gives its pixels, rows from the top."""
        self.assertIsNotNone(self.window, "the program's window did not appear")
        args = [TITLE] + ([str(size[0]), str(size[1])] if size else [])
        r = kwine.run(PROBE, args, timeout=30)
        self.assertEqual(r.code, 0, r.stdout)
        line = next(v for v in r.stdout.splitlines() if v.startswith("client "))
        x, y, w, h = (int(v) for v in line.split()[1:])
        if size:
            self.assertEqual((w, h), size)
        return kwine.screenshot(x, y, w, h)

    def assert_shows(self, pixels, left, top, width, height, colour_at):
        bad = []
        for j in range(height):
            for i in range(width):
                want = colour_at(i, height - 1 - j)  # display pixel (i, j up)
                got = pixels[top + j][left + i]
                if got != want:
                    bad.append(((i, height - 1 - j), got, want))
        self.assertEqual(bad[:5], [], f"{len(bad)} pixels differ")

    def test_zoom_one_shows_each_frame_pixel_in_its_palette_colour(self):
        pixels = self.client((W, H))
        self.assert_shows(pixels, 0, 0, W, H, lambda x, y: PALETTE[self.frame[y][x]])

    def test_twice_as_large_repeats_each_pixel(self):
        pixels = self.client((2 * W, 2 * H))
        self.assert_shows(pixels, 0, 0, 2 * W, 2 * H, lambda x, y: PALETTE[self.frame[y // 2][x // 2]])

    def test_half_averages_each_square_of_four(self):
        pixels = self.client((W // 2, H // 2))

        def average(x, y):
            cs = [PALETTE[self.frame[2 * y + k // 2][2 * x + k % 2]] for k in range(4)]
            return tuple(sum(c[n] for c in cs) // 4 for n in range(3))

        self.assert_shows(pixels, 0, 0, W // 2, H // 2, average)

    def test_a_fractional_zoom_is_centred_between_borders(self):
        # 400 x 300: zoom 26/32, a display of 390 x 260 at (5, 20).
        pixels = self.client((400, 300))
        border = pixels[0][0]
        for x, y in ((0, 150), (4, 150), (395, 150), (399, 299), (200, 19), (200, 280), (200, 299)):
            self.assertEqual(pixels[y][x], border, (x, y))
        self.assertNotIn(border, (PALETTE[BOX], PALETTE[223]))
        self.assert_shows(pixels, 5, 20, 390, 260,
                          lambda i, j: PALETTE[self.frame[min(j * 32 // 26, H - 1)][min(i * 32 // 26, W - 1)]])


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The mouse cursor made from an icon: with the pointer over the client area, the X server's cursor
(read through XFixes) is the icon's conversion: white and black where the icon has light and dark
colours, transparent where it has index 0 or the colours that show through, the hot spot at the last
pixel of index 50..211."""
import struct
import subprocess
import time
import unittest

import kwine

RUN_ALONE = True  # moves the pointer

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
TRANSPARENT = (149, 34, 140)   # index 0
LIGHT_GREEN = (0, 175, 100)    # index 100: shade 2 of its group, shows white
DARK_GREEN = (0, 43, 25)       # index 103: shade 5, shows black
BLUE = (0, 0, 255)             # index 134: shows through


def icon_rows():
    """32 x 32 colours, top row first."""
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            if y < 16 and x < 16:
                c = WHITE
            elif y >= 16 and x >= 16:
                c = BLACK
            elif y >= 24 and x < 8:
                c = DARK_GREEN
            else:
                c = TRANSPARENT
            row.append(c)
        rows.append(row)
    # Indices 50..211 place the hot spot: the last of them from the bottom row up wins, here the blue
    # pixel (which itself shows through) over the light green one below it.
    rows[7][5] = LIGHT_GREEN
    rows[3][28] = BLUE
    return rows


def bmp24(rows):
    data = b""
    for row in reversed(rows):  # bottom row first
        data += b"".join(bytes((b, g, r)) for r, g, b in row)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 32, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def expected(rows):
    """ARGB per pixel (None: not checked), and the hot spot."""
    out = []
    for row in rows:
        line = []
        for c in row:
            if c in (WHITE, LIGHT_GREEN):
                line.append(0xFFFFFFFF)
            elif c in (BLACK, DARK_GREEN):
                line.append(0xFF000000)
            else:
                line.append(0)
        out.append(line)
    return out, (28, 3)


PROGRAM = """# Shows an icon's cursor over the whole playfield, then waits.
icon shape = file "cursor.bmp"
map field = cells 8 6
function main "Icon cursor"
  in
    command_line
  out
    return_code
  do
    mouse_cursor mouse_cursor_pic=@shape
    wait 30
"""


class IconCursor(unittest.TestCase):
    def test_the_cursor_over_the_client_area_is_the_converted_icon(self):
        with kwine.TempDir() as tmp:
            (tmp / "cursor.bmp").write_bytes(bmp24(icon_rows()))
            (tmp / "cursor.kvs").write_text(PROGRAM)
            tool = tmp / "xcursor_image"
            subprocess.run(["cc", str(kwine.REPO / "tests/wine/graphics/xcursor_image.c"), "-o", str(tool),
                            "-lX11", "-lXfixes"], check=True)
            image = tmp / "cursor.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(tmp / "cursor.kvs"), "-o", str(image)],
                           check=True)
            exe = kwine.join(image, tmp / "cursor.exe")
            proc, window = kwine.start_with_window(exe, (), "Icon cursor", timeout=60)
            self.assertIsNotNone(window, "the program's window did not appear")
            try:
                geometry = kwine.xdotool("getwindowgeometry", "--shell", window).stdout
                size = dict(line.split("=") for line in geometry.split())
                want, hot = expected(icon_rows())
                seen = None
                for _ in range(50):
                    # Into the client area, then a step, so that the window asks for its cursor.
                    kwine.xdotool("mousemove", "--window", window, str(int(size["WIDTH"]) // 2),
                                  str(int(size["HEIGHT"]) // 2))
                    kwine.xdotool("mousemove_relative", "--", "1", "1")
                    time.sleep(0.2)
                    r = subprocess.run([str(tool)], env=kwine.wine_env(), capture_output=True, text=True)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    lines = r.stdout.split("\n")
                    head = [int(v) for v in lines[0].split()]
                    seen = (head, lines)
                    if head[0] == 32 and head[1] == 32 and (head[2], head[3]) == hot:
                        break
                head, lines = seen
                self.assertEqual(head, [32, 32, hot[0], hot[1]], "size and hot spot of the X cursor")
                pixels = [[int(v, 16) for v in line.split()] for line in lines[1:33]]
                for y in range(32):
                    for x in range(32):
                        got = pixels[y][x]
                        # Transparent pixels only need no alpha; opaque ones their colour.
                        if want[y][x] == 0:
                            self.assertEqual(got >> 24, 0, f"pixel {x},{y}")
                        else:
                            self.assertEqual(got, want[y][x], f"pixel {x},{y}")
            finally:
                # Closed as a user would, so that no window of it is left for the tests that follow.
                kwine.xdotool("windowfocus", window)
                kwine.xdotool("key", "alt+F4")
                r = kwine.finish(proc, timeout=30)
            self.assertFalse(r.timed_out, "the program did not end when its window was closed")


if __name__ == "__main__":
    unittest.main(verbosity=2)

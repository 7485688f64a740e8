"""Text output, the desktop capture and printing under Wine. Programs draw into the back buffer and
save it as a BMP, read here: text rendered by the system's fonts lands in its line's box, centred or
turned as asked, in the exact palette colour; the desktop replaces the back buffer; and a cancelled print
dialog makes background_print false."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402
import reference as ref  # noqa: E402

# The print dialog is answered with a key press: nothing else may take the focus.
RUN_ALONE = True

HEADER = """language en id=9 codepage=1252
map field = cells 15 10
picture p
function main "Drawing"
  in
    command_line
  out
    return_code
  do
"""

SAVE = '''
@p (background_get)
write_file_name "shot.bmp"
file_background @p
return_code 1
'''

# The palette entries of the colour values 131, 6598400, white and black.
RED, GREEN, WHITE, BLACK = ref.PALETTE[5], ref.PALETTE[100], ref.PALETTE[212], ref.PALETTE[223]


def read_bmp(path):
    """(width, height, rows of (r, g, b) bottom row first) of the BMP the program wrote."""
    width, height, indices = ref.read_rle8_bmp(Path(path).read_bytes())
    return width, height, [[ref.PALETTE[i] for i in indices[y * width:(y + 1) * width]] for y in range(height)]


def run_and_read(tmp, name, body):
    result = kwine.run(kwine.build_main(tmp, name, HEADER, body + SAVE), cwd=tmp, timeout=60)
    if result.timed_out or result.code != 1:
        raise AssertionError(f"{name}: {result}")
    return read_bmp(tmp / "shot.bmp")


def ink(rows, color, x0, x1, y0, y1):
    """The pixels of a colour within x0 <= x < x1, y0 <= y < y1 (y from the bottom)."""
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1) if rows[y][x] == color]


class Text(unittest.TestCase):
    def test_lines_land_in_their_boxes_in_the_exact_colour(self):
        with kwine.TempDir() as tmp:
            width, height, rows = run_and_read(tmp, "text", r'''
box_fill graph_color=16777215
textout textout_text="Kuvix" graph_color=131 textout_x=1 textout_y=5 textout_h=1
textout textout_text="Kuvix" graph_color=131 textout_x=8 textout_y=5 textout_h=1 textout_bold=true
textout textout_text="A\r\nB" graph_color=131 textout_x=12 textout_y=2 textout_h=0.5
textout textout_text="Up" graph_color=131 textout_x=2 textout_y=0.2 textout_angle=1.5707963 textout_h=0.75
textout_centre_w 15
textout textout_text="I" graph_color=6598400 textout_x=0 textout_y=2 textout_h=0.5
textout_centre_w 0
''')
            self.assertEqual((width, height), (480, 320))
            colours = {c for row in rows for c in row}
            self.assertEqual(colours, {WHITE, RED, GREEN}, "text is painted in the palette colour alone")

            # A 32-pixel line with its top at y = 5 cells (row 128 from the top): rows 160 .. 191.
            plain = ink(rows, RED, 0, 256, 150, 200)
            self.assertGreater(len(plain), 200)
            self.assertGreaterEqual(min(x for x, _ in plain), 32)
            self.assertGreaterEqual(min(y for _, y in plain), 160)
            self.assertLessEqual(max(y for _, y in plain), 191)
            bold = ink(rows, RED, 256, 480, 150, 200)
            self.assertGreater(len(bold), len(plain), "bold strokes are heavier")

            # Two 16-pixel lines from y = 2 cells down: rows 64 .. 79 and 48 .. 63.
            first, second = ink(rows, RED, 384, 480, 64, 80), ink(rows, RED, 384, 480, 48, 64)
            self.assertTrue(first and second, "each line has its row")
            self.assertEqual(ink(rows, RED, 384, 480, 80, 150) + ink(rows, RED, 384, 480, 0, 48), [])

            # Turned a quarter: the text runs upward from near the bottom, left of x = 64.
            up = ink(rows, RED, 0, 100, 0, 48)
            self.assertGreater(len(up), 20)
            xs, ys = [x for x, _ in up], [y for _, y in up]
            self.assertGreater(max(ys) - min(ys), max(xs) - min(xs), "taller than wide")
            self.assertLessEqual(max(xs), 64)

            # Centred within 480 pixels: the narrow letter sits in the middle.
            letter = ink(rows, GREEN, 0, 480, 0, 320)
            self.assertTrue(letter)
            middle = (min(x for x, _ in letter) + max(x for x, _ in letter)) / 2
            self.assertLess(abs(middle - 240), 8, middle)


class Desktop(unittest.TestCase):
    def test_the_screen_under_the_playfield_replaces_the_back_buffer(self):
        # The bench's screen has nothing but the black root window under the program's own window,
        # which is hidden while the screen is read.
        with kwine.TempDir() as tmp:
            _, _, rows = run_and_read(tmp, "desktop", '''
box_fill graph_color=131
background_desktop
''')
            colours = {c for row in rows for c in row}
            self.assertEqual(colours, {BLACK})


class Printing(unittest.TestCase):
    def test_cancelling_the_print_dialog_prints_nothing(self):
        with kwine.TempDir() as tmp:
            exe = kwine.build_main(tmp, "print", HEADER, '''
box_fill graph_color=131
if if_cond=(background_print (background_get))
  if_then
    return_code 1
  if_else
    return_code 2
''')
            proc, window = kwine.start_with_window(exe, (), "Print", timeout=60)
            self.assertIsNotNone(window, "the print dialog is shown")
            time.sleep(0.5)
            kwine.xdotool("key", "--window", window, "Escape")
            result = kwine.finish(proc, 60)
            self.assertFalse(result.timed_out)
            self.assertEqual(result.code, 2)


if __name__ == "__main__":
    unittest.main()

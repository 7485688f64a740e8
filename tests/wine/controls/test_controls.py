"""Window controls under Wine: a user presses keys in, clicks into and closes the program's windows, and
the program reports through its exit code what its controls told it."""
import struct
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402
from graphics.reference import PALETTE  # noqa: E402

RUN_ALONE = True

HEADER = """language en id=9 codepage=1252
number n = 0
number t = 0
number d = 0
number x = 0
number s = 0
number w = 0
map field = cells 20 15
function main "{title}"
  in
    command_line
  out
    return_code
  do
"""

# Waits (up to 20 s) until entry @{entry}'s clicked flag is set; true in @t < 400 when it was.
WAIT_CLICK = """@t 0
while while_cond=(< @t 400)
  while_body
    wait 0.05
    window_id @{entry}
    if if_cond=(window_click)
      if_then
        @t 1000
    @t (+ @t 1)
"""


def build(tmp, name, title, body):
    return kwine.build_main(tmp, name, HEADER.format(title=title), body)


PROBE = kwine.WIN32_BIN / "kuvix_control_probe.exe"


def probe(args):
    """Runs the Windows-side probe; its output lines."""
    r = subprocess.run(["wine", str(PROBE), *args], env=kwine.wine_env(), capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        raise AssertionError(f"probe {args} failed with {r.returncode}: {r.stderr}")
    return r.stdout.splitlines()


def client_origin(window):
    """Where the 640 x 480 client area starts inside the X window (the frame is drawn inside it)."""
    info = subprocess.run(["xwininfo", "-id", window], env=kwine.wine_env(), capture_output=True,
                          text=True).stdout
    size = {k.strip(): int(v) for k, v in (line.split(":", 1) for line in info.splitlines()
                                           if line.strip().startswith(("Width:", "Height:")))}
    side = (size["Width"] - 640) // 2
    return side, size["Height"] - 480 - side


def screenshot(window):
    """The window's pixels as rows of (r, g, b), read from an xwd dump of 24-bit TrueColor."""
    data = subprocess.run(["xwd", "-silent", "-id", window], env=kwine.wine_env(), capture_output=True,
                          check=True).stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line, colors = fields[11], fields[12], fields[19]
    assert bits_per_pixel == 32, bits_per_pixel
    pixels = data[header_size + colors * 12:]
    order = "<I" if byte_order == 0 else ">I"
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:]
        rows.append([((v >> 16) & 255, (v >> 8) & 255, v & 255)
                     for v in (struct.unpack_from(order, line, 4 * x)[0] for x in range(width))])
    return rows


def bit(condition, value):
    """Program lines adding value to the result @n when condition holds."""
    return f"if if_cond={condition}\n  if_then\n    @n (+ @n {value})\n"


def start(test, tmp, name, title, body):
    """Builds and starts the program and waits for its window; (process, window)."""
    proc, window = kwine.start_with_window(build(tmp, name, title, body), (), title, timeout=60)
    test.assertIsNotNone(window, "the program's window did not appear")
    time.sleep(1)
    return proc, window


def wait_click(entry):
    return WAIT_CLICK.format(entry=entry)


# Edge styles by frame, caption, sizeable: WS_BORDER and the extended edges.
WS_BORDER = 0x00800000
WS_EX_DLGMODALFRAME, WS_EX_CLIENTEDGE, WS_EX_STATICEDGE = 0x1, 0x200, 0x20000
EDGES = [
    (False, False, False, 0, 0),
    (False, True, False, 0, WS_EX_STATICEDGE),
    (True, False, False, WS_BORDER, WS_EX_CLIENTEDGE),
    (True, True, False, WS_BORDER, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME),
    (False, False, True, WS_BORDER, 0),
    (False, True, True, 0, WS_EX_DLGMODALFRAME),
    (True, False, True, WS_BORDER, WS_EX_STATICEDGE),
    (True, True, True, WS_BORDER, WS_EX_STATICEDGE | WS_EX_CLIENTEDGE),
]


def truth(on):
    return "true" if on else "false"


class States(unittest.TestCase):
    def test_what_the_window_system_shows_of_the_controls(self):
        edges = ""
        for frame, caption, sizeable, _, _ in EDGES:
            edges += f"""@x (label_left_new)
window_visible true
window_frame {truth(frame)}
window_caption {truth(caption)}
window_sizeable {truth(sizeable)}
"""
        body = """@x (button_new)
window_visible true
@x (progress_new)
window_value 0.456
window_visible true
@x (trackbar_v_new)
window_value 0.3
window_visible true
@x (scrollbar_h_new)
window_value2 0.5
window_value 0.3
window_visible true
@x (table_new "A\\r\\nB\\r\\nC")
window_value2 1
window_value 5
window_text "x"
window_visible true
@x (button_new)
""" + edges + """wait 30
"""
        with kwine.TempDir() as tmp:
            exe = build(tmp, "states", "States", body)
            proc, window = kwine.start_with_window(exe, (), "States", timeout=60)
            self.assertIsNotNone(window, "the program's window did not appear")
            try:
                lines = []
                for _ in range(50):
                    lines = probe(["controls", "States"])
                    if len(lines) >= 15:
                        break
                    time.sleep(0.2)
            finally:
                probe(["close", "States"])
                r = kwine.finish(proc, timeout=60)
            self.assertFalse(r.timed_out, "the program did not end when its window was closed")
        # In creation order, after the main window's own status bar.
        rows = [line.split() for line in lines if not line.lower().startswith("msctls_statusbar32")]
        self.assertEqual(len(rows), 14, lines)
        cls, style, ex, left, top, width, height, visible, a, b = rows[0]
        self.assertEqual((cls.lower(), left, top, width, height, visible), ("button", "280", "228", "80", "24", "1"))
        self.assertEqual((rows[1][0].lower(), rows[1][8]), ("msctls_progress32", "46"))
        self.assertEqual((rows[2][0].lower(), rows[2][8]), ("msctls_trackbar32", "70"))
        self.assertEqual((rows[3][0].lower(), rows[3][8], rows[3][9]), ("scrollbar", "5000", "1500"))
        self.assertEqual((rows[4][0].lower(), rows[4][8]), ("syslistview32", "6"))
        self.assertEqual(rows[5][7], "0", "a new control is hidden")
        for row, (frame, caption, sizeable, border, edge) in zip(rows[6:], EDGES):
            style, ex = int(row[1], 16), int(row[2], 16)
            self.assertEqual(style & WS_BORDER, border, (frame, caption, sizeable))
            self.assertEqual(ex & (WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), edge,
                             (frame, caption, sizeable))


class Drawing(unittest.TestCase):
    def test_picture_boxes_and_table_rows_are_drawn_by_the_program(self):
        index = 40
        body = """@x (picture_box_new)
window_x 0
window_y 0
window_w 2
window_h 2
window_picture @spot
window_visible true
@x (table_new "A\\r\\nB")
window_color_back 255
window_value 2
window_value -1
window_visible true
wait 30
"""
        header = HEADER.replace("map field", f"picture spot = fill 4 4 {index}\nmap field")
        with kwine.TempDir() as tmp:
            exe = kwine.build_main(tmp, "drawing", header.format(title="Drawing"), body)
            proc, window = kwine.start_with_window(exe, (), "Drawing", timeout=60)
            self.assertIsNotNone(window, "the program's window did not appear")
            try:
                time.sleep(1.5)
                left, top = client_origin(window)
                shot = screenshot(window)
            finally:
                probe(["close", "Drawing"])
                r = kwine.finish(proc, timeout=60)
            self.assertFalse(r.timed_out)
        spot = PALETTE[index]
        for x, y in ((0, 416), (31, 447), (63, 479)):
            self.assertEqual(shot[top + y][left + x], spot, f"picture box pixel {x},{y}")
        # The table (256 x 128 at 192, 176): its three rows in the control's background colour, with
        # grey grid lines between the cells.
        table = [row[left + 192:left + 448] for row in shot[top + 176:top + 304]]
        red = sum(p == (255, 0, 0) for row in table for p in row)
        grid = sum(p == (128, 128, 128) for row in table for p in row)
        self.assertGreater(red, 3 * 200 * 8, "rows drawn in the background colour")
        self.assertGreater(grid, 3 * 8, "grid lines")


class Keyboard(unittest.TestCase):
    def test_return_clicks_the_default_button_and_esc_the_escape_entry(self):
        body = """@d (button_default_new)
window_visible true
window_y 6
@x (button_new)
window_visible true
window_y 4
window_escape @x
@w (edit_new)
window_visible true
window_focus @w
""" + wait_click("d") + bit("(> @t 999)", 1) + wait_click("x") + bit("(> @t 999)", 2) \
            + """window_id @d
""" + bit("(not (window_click))", 4) + """return_code @n
"""
        with kwine.TempDir() as tmp:
            proc, window = start(self, tmp, "keys", "Keys", body)
            kwine.xdotool("windowfocus", "--sync", window)
            kwine.xdotool("key", "Return")
            time.sleep(1.5)
            kwine.xdotool("key", "Escape")
            r = kwine.finish(proc, timeout=60)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.code, 7, "1: Return clicked the default button, 2: Esc the Escape entry, "
                                    "4: each click was read once")


class Closing(unittest.TestCase):
    def test_a_window_that_is_not_closable_only_requests(self):
        body = """@w (window_new)
window_text "Second"
window_visible true
window_close_request false
@t 0
while while_cond=(< @t 400)
  while_body
    wait 0.05
    if if_cond=(window_close_request)
      if_then
        @t 1000
    @t (+ @t 1)
""" + bit("(> @t 999)", 1) + bit("(not (window_close_request))", 2) + """window_id @w
""" + bit("(= (window_id) @w)", 4) + """return_code @n
"""
        with kwine.TempDir() as tmp:
            exe = build(tmp, "closing", "Closing", body)
            proc, main = kwine.start_with_window(exe, (), "Closing", timeout=60)
            self.assertIsNotNone(main, "the program's window did not appear")
            second = kwine.find_window("Second", timeout=15)
            self.assertIsNotNone(second, "the program's second window did not appear")
            time.sleep(0.5)
            probe(["close", "Second"])
            r = kwine.finish(proc, timeout=60)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.code, 7, "1: the request was seen, 2: reading cleared it, 4: the window stayed")


class Mouse(unittest.TestCase):
    def test_one_arrow_click_moves_a_scroll_bar_by_a_line(self):
        # A scroll bar of 256 x 18 pixels centred in the 640 x 480 client area: its right arrow is at
        # x 438 .. 447, y 231 .. 248.
        body = """@s (scrollbar_h_new)
window_value2 0.5
window_value 0.3
window_visible true
""" + bit("(not (window_click))", 1) + wait_click("s") + bit("(> @t 999)", 2) \
            + bit("(= (window_value) 0.4)", 4) + bit("(not (window_click))", 8) + """return_code @n
"""
        with kwine.TempDir() as tmp:
            proc, window = start(self, tmp, "scroll", "Scroll", body)
            left, top = client_origin(window)
            kwine.xdotool("mousemove", "--window", window, str(left + 443), str(top + 239))
            kwine.xdotool("click", "1")
            r = kwine.finish(proc, timeout=60)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.code, 15, "1: no click before, 2: the arrow clicked, 4: 0.3 became 0.4, "
                                     "8: the flag was read once")

    def test_clicking_the_checked_radio_button_again_clicks_nothing(self):
        # Two radio buttons of 128 x 16 at x 256: the first at y 232 (checked), the second at y 200.
        body = """@d (radio_group_new)
window_visible true
window_check true
@x (radio_new)
window_visible true
window_y 8.25
@s 0
""" + wait_click("x").replace("    @t (+ @t 1)", """    window_id @d
    if if_cond=(window_click)
      if_then
        @s 1
    @t (+ @t 1)""") + bit("(> @t 999)", 1) + bit("(= @s 0)", 2) + """window_id @d
""" + bit("(not (window_check))", 4) + """return_code @n
"""
        with kwine.TempDir() as tmp:
            proc, window = start(self, tmp, "radio", "Radio", body)
            left, top = client_origin(window)
            kwine.xdotool("mousemove", "--window", window, str(left + 263), str(top + 240))
            kwine.xdotool("click", "1")
            time.sleep(1)
            kwine.xdotool("mousemove", "--window", window, str(left + 263), str(top + 208))
            kwine.xdotool("click", "1")
            r = kwine.finish(proc, timeout=60)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.code, 7, "1: the second button clicked, 2: the checked one did not, "
                                    "4: checking the second unchecked the first")


if __name__ == "__main__":
    unittest.main(verbosity=2)

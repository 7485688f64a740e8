"""Programs in the source format on the real kuvix.exe, ended or paused by the user (xdotool on the
bench's display)."""
import re
import subprocess
import time
import unittest
from pathlib import Path

import kwine

# Types into its windows: runs with the display to itself.
RUN_ALONE = True

PROGRAMS = Path(__file__).resolve().parent / "programs"


def build(name, tmp):
    image = tmp / f"{name}.kuv"
    subprocess.run([str(kwine.host_tool("kuvix-asm")), str(PROGRAMS / f"{name}.kvs"), "-o", str(image)],
                   check=True, capture_output=True, text=True)
    return kwine.join(image, tmp / f"{name}.exe")


class WindowPrograms(kwine.FolderTestCase):
    def start(self, name, title):
        proc, window = kwine.start_with_window(build(name, self.tmp), (), title, timeout=40)
        if window is None:
            self.fail(f"the window of {name} did not appear")
        return proc, window

    def close_with_alt_f4(self, window):
        kwine.xdotool("windowfocus", window)
        kwine.xdotool("key", "alt+F4")
        return time.time()

    def test_closing_during_wait_10_ends_at_the_next_tick_with_the_return_code_so_far(self):
        proc, window = self.start("wait_close", "Wait close")
        time.sleep(0.5)
        closed = self.close_with_alt_f4(window)
        r = kwine.finish(proc, timeout=40)
        self.assertLess(time.time() - closed, 3.0, "the wait went on after the close")
        self.assertEqual(r.code, 42)

    def test_closing_during_a_while_loop_is_noticed_at_the_next_poll(self):
        # The loop shows the window through the refreshes of its ticks.
        proc, window = self.start("while_close", "While close")
        time.sleep(0.5)
        closed = self.close_with_alt_f4(window)
        r = kwine.finish(proc, timeout=40)
        self.assertLess(time.time() - closed, 3.0)
        self.assertEqual(r.code, 5, "every construct unwinds: return_code 77 never runs")

    def test_pause_holds_a_wait_until_another_key(self):
        proc, window = self.start("pause_wait", "Pause wait")
        kwine.xdotool("windowfocus", window)
        kwine.xdotool("key", "Pause")
        time.sleep(4.0)
        self.assertIsNone(proc.poll(), "the two-second wait ended while paused")
        kwine.xdotool("key", "space")
        r = kwine.finish(proc, timeout=40)
        self.assertEqual(r.code, 3)

    def test_a_map_0_of_100_by_100_cells_gives_a_window_limited_to_the_screen_and_centred(self):
        proc, window = self.start("big_map", "Big map")
        geometry = kwine.xdotool("getwindowgeometry", window).stdout
        display = kwine.xdotool("getdisplaygeometry").stdout.split()
        self.close_with_alt_f4(window)
        r = kwine.finish(proc, timeout=40)
        self.assertEqual(r.code, 8)
        w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
        x, _ = map(int, re.search(r"Position: (-?\d+),(-?\d+)", geometry).groups())
        screen_w, screen_h = map(int, display)
        # The outer window is the screen's size; X reports the client part below the caption.
        self.assertEqual(w, screen_w)
        self.assertLessEqual(h, screen_h)
        self.assertGreater(h, screen_h - 60)
        self.assertEqual(x, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

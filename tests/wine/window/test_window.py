"""The main window, the pump and the timer on Wine, acted on as a user would (xdotool on the bench's
display), through tests/win32/window/window_check.cpp."""
import re
import time
import unittest

import kwine

# Types into its windows: runs with the display to itself.
RUN_ALONE = True

CHECK = kwine.WIN32_BIN / "kuvix_window_check.exe"
TITLE = "kuvix window check"


def numbers(stdout, key):
    m = re.search(rf"^{key} (.*)$", stdout, re.M)
    return [int(v) for v in m.group(1).split() if v.lstrip("-").isdigit()] if m else None


class Geometry(unittest.TestCase):
    def check(self, cells_w, cells_h):
        r = kwine.run(CHECK, [str(cells_w), str(cells_h), "geometry"])
        self.assertEqual(r.code, 0, r.stdout)
        self.assertEqual(re.findall(r"^visible (\d)$", r.stdout, re.M), ["0", "1"],
                         "created hidden, shown by the first refresh")
        self.assertIn("class KuvixProgClass", r.stdout)
        self.assertEqual(numbers(r.stdout, "status"), [12524])
        return numbers(r.stdout, "window"), numbers(r.stdout, "client"), numbers(r.stdout, "screen")

    def assert_centred(self, window, screen):
        left, top, right, bottom = window
        _, _, full_w, full_h = screen
        self.assertEqual(left, max(0, full_w // 2 - (right - left) // 2))
        self.assertEqual(top, max(0, full_h // 2 - (bottom - top) // 2))

    def test_a_map_of_15_by_10_cells_gets_a_client_area_of_480_by_320(self):
        window, client, screen = self.check(15, 10)
        self.assertEqual(client, [0, 0, 480, 320])
        self.assert_centred(window, screen)

    def test_a_map_of_100_by_100_cells_is_limited_to_the_screen_and_centred(self):
        window, client, screen = self.check(100, 100)
        left, top, right, bottom = window
        self.assertEqual((right - left, bottom - top), (screen[0], screen[1]))
        self.assertLess(client[2], screen[0])
        self.assert_centred(window, screen)


class UserActions(unittest.TestCase):
    def start(self, *args):
        proc, window = kwine.start_with_window(CHECK, [str(a) for a in args], TITLE)
        if window is None:
            self.fail("the window did not appear")
        return proc, window

    def test_closing_during_a_ten_second_wait_ends_it_with_the_return_code_so_far(self):
        proc, window = self.start(15, 10, "wait", 182)
        time.sleep(0.5)
        geometry = kwine.xdotool("getwindowgeometry", window).stdout
        x, y = map(int, re.search(r"Position: (\d+),(\d+)", geometry).groups())
        w, _ = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
        # The close box at the right end of the caption.
        kwine.xdotool("mousemove", str(x + w - 12), str(y + 11), "click", "1")
        closed = time.time()
        r = kwine.finish(proc, timeout=30)
        self.assertLess(time.time() - closed, 3.0)
        self.assertEqual(r.code, 42, r.stdout)
        waited, quit = numbers(r.stdout, "waited")
        self.assertEqual(quit, 1)
        self.assertLess(waited, 5000)
        self.assertIsNone(kwine.find_window(TITLE, timeout=0.5), "no window left behind")

    def test_alt_f4_during_a_polled_loop_is_noticed_at_the_next_poll(self):
        proc, window = self.start(15, 10, "loop", 300)
        time.sleep(0.5)
        kwine.xdotool("windowfocus", window)
        kwine.xdotool("key", "alt+F4")
        r = kwine.finish(proc, timeout=30)
        self.assertEqual(r.code, 7, r.stdout)
        looped, quit = numbers(r.stdout, "looped")
        self.assertEqual(quit, 1)
        self.assertLess(looped, 5000)

    def test_pause_holds_a_wait_until_another_key(self):
        proc, window = self.start(15, 10, "wait", 10)  # 0.6 s
        kwine.xdotool("windowfocus", window)
        kwine.xdotool("key", "Pause")
        pressed = time.time()
        time.sleep(2.0)
        self.assertIsNone(proc.poll(), "the wait ended while paused")
        kwine.xdotool("key", "a")
        r = kwine.finish(proc, timeout=30)
        self.assertEqual(r.code, 42, r.stdout)
        waited, quit = numbers(r.stdout, "waited")
        self.assertEqual(quit, 0)
        self.assertGreaterEqual(waited, 2000)
        self.assertLess(time.time() - pressed, 10)

    def test_a_program_that_only_computes_never_shows_its_window(self):
        proc = kwine.start(CHECK, ["15", "10", "compute", "25"], timeout=30)  # 1.5 s
        self.assertIsNone(kwine.find_window(TITLE, timeout=1.2))
        r = kwine.finish(proc, timeout=30)
        self.assertEqual(r.code, 0, r.stdout)
        self.assertIn("visible 0", r.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Keys, characters, lock keys and the mouse as programs read them on the real kuvix.exe, with the input
coming from outside as a user's would: xdotool for X-level keys, moves and clicks, and
tests/win32/input/send_input.cpp for key events with exact scan codes and the extended flag. The
programs (tests/wine/input/programs) write what they read to a file."""
import re
import struct
import subprocess
import time
import unittest
from pathlib import Path

import kwine

# Types into its windows and moves the pointer: runs with the display to itself.
RUN_ALONE = True

PROGRAMS = Path(__file__).resolve().parent / "programs"
SEND = kwine.WIN32_BIN / "kuvix_send_input.exe"


def build(name, tmp):
    image = tmp / f"{name}.kuv"
    subprocess.run([str(kwine.host_tool("kuvix-asm")), str(PROGRAMS / f"{name}.kvs"), "-o", str(image)],
                   check=True, capture_output=True, text=True)
    return kwine.join(image, tmp / f"{name}.exe")


def send(*args):
    r = kwine.run(SEND, [str(a) for a in args], timeout=30)
    if r.code != 0:
        raise AssertionError(f"kuvix_send_input {args}: {r.stdout}")
    return r.stdout


class Reader:
    """The values a program wrote, in order."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def double(self):
        (v,) = struct.unpack_from("<d", self.data, self.at)
        self.at += 8
        return v

    def truth(self):
        v = self.data[self.at]
        self.at += 1
        return v != 0

    def line(self):
        end = self.data.index(b"\r\n", self.at)
        v = self.data[self.at:end].decode("cp1252")
        self.at = end + 2
        return v

    def doubles(self, n):
        return [self.double() for _ in range(n)]


class InputPrograms(kwine.FolderTestCase):
    def run_program(self, name, title, act, out, code):
        """Starts the program, focuses its window, lets act(window) play the user, and returns a Reader
        over the file the program wrote once it has ended with its code."""
        exe = build(name, self.tmp)
        result = self.tmp / out
        result.unlink(missing_ok=True)
        proc, window = kwine.start_with_window(exe, (), title, timeout=60, cwd=self.tmp)
        if window is None:
            self.fail(f"the window of {name} did not appear")
        try:
            kwine.xdotool("windowfocus", "--sync", window)
            time.sleep(0.5)
            act(window)
        finally:
            r = kwine.finish(proc, timeout=60)
        self.assertFalse(r.timed_out, f"{name} did not end: {r.stdout}")
        self.assertEqual(r.code, code, r.stdout)
        return Reader(result.read_bytes()) if result.exists() else None

    def test_exact_scan_codes_give_the_right_hand_and_keypad_codes(self):
        events = [
            "p:16:0x36",                                   # right Shift
            "p:16:0x2A",                                   # left Shift
            "p:37:0x4B",                                   # keypad 4, Num Lock off
            "p:37:0x4B:e",                                 # the arrow key Left
            "p:13:0x1C:e",                                 # keypad Enter
            "p:13:0x1C",                                   # Enter
            "p:17:0x1D:e",                                 # right Ctrl
            "d:17:0x1D+d:18:0x38:e", "u:17:0x1D+u:18:0x38:e",  # AltGr: left Ctrl, then right Alt
            "d:16:0x2A", "d:16:0x36", "u:16:0x2A", "u:16:0x36",      # both Shift keys
            "p:27:0x01",                                   # Esc ends the program's reading
        ]
        r = self.run_program("key_codes", "Input codes", lambda w: send("keys", "Input codes", *events),
                             "codes.out", 5)
        codes = []
        while len(r.data) - r.at > 4 + 4 * 8 + 2:  # the codes, then 4 truths, 4 doubles, 2 truths
            codes.append(int(r.double()))
        self.assertEqual(codes, [161, 16, 100, 37, 173, 13, 163, 165, 16, 161])
        self.assertEqual([r.truth() for _ in range(4)], [True, False, False, False],
                         "no key held afterwards: AltGr's Ctrl is gone, both Shifts are up")
        self.assertEqual(r.doubles(4), [0, 0, 0, 0], "no joystick under Wine")
        self.assertEqual([r.truth(), r.truth()], [False, False])

    def test_the_key_buffer_keeps_the_newest_19_presses_and_pause_records_nothing(self):
        def act(window):
            kwine.xdotool("key", "--window", window, "s")
            time.sleep(0.8)  # the program forgets the first key
            kwine.xdotool("type", "--delay", "40", "abcdefghijklmnopqrstuvwxy")
            # Pause, and the key that ends it: neither is recorded.
            kwine.xdotool("key", "Pause")
            time.sleep(0.3)
            kwine.xdotool("key", "z")

        r = self.run_program("key_buffer", "Input buffer", act, "buffer.out", 6)
        codes = [int(v) for v in r.doubles(20)]
        self.assertEqual(codes, [ord(c) for c in "GHIJKLMNOPQRSTUVWXY"] + [0])
        chars = [r.line() for _ in range(20)]
        self.assertEqual("".join(chars), "ghijklmnopqrstuvwxy")
        self.assertEqual(chars[-1], "", "an empty buffer gives the empty text")

    def test_lock_keys_are_read_from_the_keyboard_and_set_without_a_recorded_press(self):
        def act(window):
            send("keys", "Input locks", "p:88:0x2D")  # x: the program reads the states as they are
            time.sleep(0.5)
            # Caps Lock, Num Lock, Scroll Lock and Insert, each pressed once.
            send("keys", "Input locks", "p:20:0x3A", "p:144:0x45:e", "p:145:0x46", "p:45:0x52:e")
            time.sleep(1.0)
            send("keys", "Input locks", "p:65:0x1E")  # a, with Caps Lock turned off by the program
            time.sleep(1.0)
            send("keys", "Input locks", "p:66:0x30")  # b, with Caps Lock turned on

        r = self.run_program("lock_keys", "Input locks", act, "locks.out", 7)
        before = [r.truth() for _ in range(4)]
        self.assertEqual([int(v) for v in r.doubles(4)], [20, 144, 145, 45])
        after = [r.truth() for _ in range(4)]
        self.assertEqual(after, [not b for b in before], "each press turned its lock state over")
        self.assertEqual([r.line(), r.line()], ["a", "B"], "the characters follow the state the program set")
        self.assertTrue(r.truth())
        self.assertEqual([int(v) for v in r.doubles(3)], [65, 66, 0],
                         "the run-time's own presses of the lock keys are not in the key buffer")

    def test_closing_the_window_ends_a_wait_for_a_key(self):
        def act(window):
            geometry = kwine.xdotool("getwindowgeometry", window).stdout
            x, y = map(int, re.search(r"Position: (-?\d+),(-?\d+)", geometry).groups())
            w, _ = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
            kwine.xdotool("mousemove", str(x + w - 12), str(y + 11), "click", "1")  # the close box
            self.closed = time.time()

        self.run_program("key_wait_close", "Input close", act, "none.out", 9)
        self.assertLess(time.time() - self.closed, 5.0, "the wait went on after the close")

    def test_mouse_positions_clicks_and_buttons(self):
        seen = {}

        def act(window):
            out = send("origin", "Input mouse")
            ox, oy, width, height = map(int, re.search(r"origin (-?\d+) (-?\d+) (\d+) (\d+)", out).groups())
            self.assertEqual((width, height), (320, 256))
            # Cell (1.5, 1) counted upwards from the bottom row.
            kwine.xdotool("mousemove", str(ox + 48), str(oy + 255 - 32))
            time.sleep(0.3)
            kwine.xdotool("click", "1")
            time.sleep(1.0)
            kwine.xdotool("mousemove", str(ox + 200), str(oy + 100))
            kwine.xdotool("click", "--repeat", "2", "--delay", "80", "1")
            time.sleep(1.0)
            kwine.xdotool("click", "--repeat", "2", "--delay", "80", "3")
            time.sleep(1.0)
            kwine.xdotool("mousedown", "3")
            time.sleep(1.0)
            kwine.xdotool("mouseup", "3")
            time.sleep(1.0)
            kwine.xdotool("mousedown", "1")
            time.sleep(1.0)
            kwine.xdotool("mouseup", "1")
            time.sleep(0.8)
            where = kwine.xdotool("getmouselocation", "--shell").stdout
            pos = dict(line.split("=") for line in where.split())
            seen["pointer"] = (int(pos["X"]) - ox, int(pos["Y"]) - oy)

        r = self.run_program("mouse", "Input mouse", act, "mouse.out", 8)
        self.assertEqual(r.doubles(2), [1.5, 1.0])
        self.assertEqual([r.truth(), r.truth()], [False, False], "the click was read; no double click")
        self.assertEqual([r.truth(), r.truth(), r.truth()], [True, False, False], "mouse_in_rect")
        self.assertEqual([r.truth(), r.truth()], [True, False],
                         "a double click is a click too; the loop's reading cleared the double click")
        self.assertEqual([r.truth(), r.truth()], [True, False], "the same for the right button")
        self.assertEqual([r.truth(), r.truth()], [True, False], "the right button pressed (a click), then released")
        self.assertEqual([r.truth(), r.truth()], [True, False], "the left button held, then released")
        self.assertEqual(r.doubles(2), [3.0, 2.0])
        self.assertEqual(seen["pointer"], (96, 255 - 64), "the system cursor was moved to (3, 2)")


if __name__ == "__main__":
    unittest.main(verbosity=2)

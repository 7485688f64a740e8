"""Memory exhaustion under Wine: the out-of-memory box appears without owner, and closing it ends the
process with exit code 253 (after the registered exit handler was called)."""
import time
import unittest

import kwine

# Types into its windows: runs with the display to itself.
RUN_ALONE = True

EXE = kwine.WIN32_BIN / "kuvix_oom_test.exe"
CAPTION = "Insufficient Memory"


def close_box(window):
    """Presses the box's default button (OK) with the keyboard."""
    kwine.xdotool("windowfocus", "--sync", window)
    kwine.xdotool("key", "--clearmodifiers", "Return")


class OutOfMemory(unittest.TestCase):
    def check_mode(self, mode):
        proc, window = kwine.start_with_window(EXE, [mode, "2048"], CAPTION, timeout=90, window_timeout=30)
        self.assertIsNotNone(window, f"no message box titled {CAPTION!r}")
        # Still waiting for the user: the process has not ended behind the box.
        time.sleep(0.3)
        self.assertIsNone(proc.poll())
        close_box(window)
        result = kwine.finish(proc, timeout=30)
        self.assertFalse(result.timed_out, result.stdout)
        self.assertEqual(result.code, 253, result.stdout)
        self.assertIn("handler called with 253", result.stdout)

    def test_heap_exhaustion(self):
        self.check_mode("large")

    def test_small_blocks_fall_back_to_the_heap_until_it_is_exhausted(self):
        self.check_mode("small")


if __name__ == "__main__":
    unittest.main()

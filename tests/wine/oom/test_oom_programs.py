"""The program tests that run out of memory (tests/programs/*/*.kvs expecting exit 253), under Wine: each
one shows the out-of-memory box, and closing it ends the program with 253. They run one at a time, alone,
and the runner presses the box's button as a user would."""
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402
import test_programs  # noqa: E402

# Types into its windows: runs with the display to itself.
RUN_ALONE = True

CAPTION = "Insufficient Memory"


def press_ok(box):
    kwine.xdotool("windowfocus", "--sync", box)
    kwine.xdotool("key", "--clearmodifiers", "Return")


class OutOfMemoryPrograms(unittest.TestCase):
    def test_programs_that_run_out_of_memory(self):
        sources = [s for s in sorted(test_programs.PROGRAMS.rglob("*.kvs"))
                   if test_programs.expectation(s) == test_programs.OUT_OF_MEMORY]
        self.assertTrue(sources, "no program expects exit 253")
        with kwine.TempDir() as tmp:
            for source in sources:
                name = str(source.relative_to(kwine.REPO))
                with self.subTest(name):
                    image = tmp / f"{source.stem}.kuv"
                    subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(image)], check=True)
                    workdir = tmp / source.stem
                    workdir.mkdir()
                    proc = kwine.start(kwine.join(image, tmp / f"{source.stem}.exe"), cwd=workdir, timeout=90)
                    box = kwine.find_window(CAPTION, timeout=60)
                    self.assertIsNotNone(box, f"{name}: no box titled {CAPTION!r}")
                    press_ok(box)
                    result = kwine.finish(proc, timeout=90)
                    self.assertFalse(result.timed_out, f"{name} did not end")
                    self.assertEqual(result.code, test_programs.OUT_OF_MEMORY, name)
            # Wine has been seen to hold the next process back for a minute after such a box: wait here
            # until a program starts and ends again, so that the next test does not pay for it.
            hello = tmp / "hello.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(kwine.REPO / "examples/hello.kvs"), "-o",
                            str(hello)], check=True)
            start = time.time()
            self.assertEqual(kwine.run(kwine.join(hello, tmp / "hello.exe"), timeout=120).code, 42)
            print(f"next program ran after {time.time() - start:.1f} s")


if __name__ == "__main__":
    unittest.main(verbosity=2)

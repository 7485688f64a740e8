"""The program's invocation texts under Wine: the words of a real command line and the program file."""
import subprocess
import unittest
from pathlib import Path

import kwine

PROGRAMS = Path(__file__).resolve().parent / "programs"


class CommandLine(unittest.TestCase):
    def test_words_of_the_command_line_and_the_program_file(self):
        with kwine.TempDir() as tmp:
            image = tmp / "command_line.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(PROGRAMS / "command_line.kvs"), "-o",
                            str(image)], check=True, capture_output=True, text=True)
            exe = kwine.join(image, tmp / "command_line.exe")
            result = kwine.run(exe, ["a b", "x"], timeout=60)
            self.assertFalse(result.timed_out)
            self.assertEqual(result.code, 200, "200: all checks hold; otherwise the first failed check")


if __name__ == "__main__":
    unittest.main(verbosity=2)

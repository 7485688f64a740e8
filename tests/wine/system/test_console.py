"""The console under Wine: a program started with pipes for its standard handles writes its texts in
the OEM code page without adding anything, reads one line without its line end, and with the console
off reads nothing at once."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
text line = ""
function main "Console"
  in
    command_line
  out
    return_code
  do
"""


class Console(unittest.TestCase):
    def run_program(self, name, body, stdin=b""):
        with kwine.TempDir() as tmp:
            exe = kwine.build_main(tmp, name, HEADER, body)
            result = kwine.run_piped(exe, stdin, cwd=tmp)
        self.assertIsNotNone(result.code, f"{name} did not end")
        return result

    def test_writes_are_oem_and_add_nothing(self):
        r = self.run_program("writes", r'''
console_on true
console_write "Caf\xE9\r\n"
console_write "\xC4\xD6\xDC"
console_error "bad"
''')
        self.assertEqual(r.stdout, b"Caf\x82\r\n\x8e\x99\x9a")
        self.assertEqual(r.stderr, b"bad")

    def test_a_read_gives_one_line_from_oem_without_its_line_end(self):
        r = self.run_program("reads", r'''
console_on true
@line console_read
console_write (text_add "[" @line "]")
return_code (text_length @line)
@line console_read
console_write (text_add "[" @line "]")
''', stdin=b"abc\x82\r\n")
        self.assertEqual(r.code, 4)
        self.assertEqual(r.stdout, b"[abc\x82][]")  # the second read finds the end of the input

    def test_with_the_console_off_nothing_is_read_or_written(self):
        r = self.run_program("off", r'''
console_write "early"
@line console_read
console_on true
console_on false
console_write "late"
return_code (+ 1 (text_length @line))
''', stdin=b"abc\r\n")
        self.assertEqual(r.code, 1)
        self.assertEqual(r.stdout, b"")


if __name__ == "__main__":
    unittest.main()

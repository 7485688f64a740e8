"""Starting programs under Wine: the child's exit code, the cd and interpreter fallbacks with the file
error flag, a child that broadcasts to every window while the program waits, and the handles that many
starts leave behind."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
number a = 0
number b = 0
function main "Processes"
  in
    command_line
  out
    return_code
  do
"""


def tool(name):
    return kwine.windows_path(kwine.WIN32_BIN / name).replace("\\", "\\\\")


def say(expression):
    """A line that writes the number an expression gives to standard output, with a line end."""
    return f'console_write (text_add (text_format {expression}) "\\r\\n")'


class Processes(unittest.TestCase):
    def run_program(self, tmp, name, body, timeout=60):
        exe = kwine.build_main(tmp, name, HEADER, "console_on true\n" + body)
        result = kwine.run_piped(exe, cwd=tmp, timeout=timeout)
        self.assertIsNotNone(result.code, f"{name} did not end")
        return result.stdout.decode("latin-1").split("\r\n")[:-1]

    def test_exit_codes_and_fallbacks(self):
        with kwine.TempDir() as tmp:
            here = kwine.windows_path(tmp).replace("\\", "\\\\")
            lines = self.run_program(tmp, "fallbacks", "\n".join([
                say(f'(process_start_wait "{tool("exit-with.exe")} 42")'),
                say(f'(process_start_wait "   {tool("exit-with.exe")} 300")'),
                say('(process_start_wait "cd C:\\\\windows")'),
                'console_write (text_add current_dir "\\r\\n")',
                say('(process_start_wait "cd Z:\\\\nope")'),
                'if file_error\n  if_then\n    console_write "error\\r\\n"',
                'file_error false',
                say(f'(process_start_wait "cd {here}")'),
                say('(process_start_wait "echo hi> o.txt")'),
                'if file_error\n  if_then\n    console_write "error\\r\\n"',
                say('(process_start_wait "")'),
                f'process_start "{tool("exit-with.exe")} 5"',
            ]))
            self.assertEqual(lines, ["42", "300", "0", "C:\\windows", "1", "error", "0", "0", "0"])
            self.assertEqual((tmp / "o.txt").read_bytes().strip(), b"hi")

    def test_a_child_that_broadcasts_while_the_program_waits_ends(self):
        with kwine.TempDir() as tmp:
            lines = self.run_program(tmp, "broadcast", say(f'(process_start_wait "{tool("kuvix-child.exe")} broadcast 7")'),
                                     timeout=30)
            self.assertEqual(lines, ["7"])

    def test_many_starts_leave_the_handle_count_flat(self):
        # The first starts make a few handles of the system's own; after them a leak of one handle
        # per start would show as 150 more.
        handles = f'(process_start_wait "{tool("kuvix-child.exe")} parent-handles")'
        starts = f'repeat 150\n  while_body\n    process_start_wait "{tool("exit-with.exe")} 1"'
        with kwine.TempDir() as tmp:
            lines = self.run_program(tmp, "handles", "\n".join([starts, f"@a {handles}", starts, f"@b {handles}",
                                                                 say("@a"), say("@b")]), timeout=180)
        before, after = (int(n) for n in lines)
        self.assertGreater(before, 0)
        self.assertLessEqual(after - before, 3, lines)


if __name__ == "__main__":
    unittest.main()

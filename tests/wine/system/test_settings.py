"""The main window's title and status line, the display modes and the font list under Wine (Xvfb at
1024 x 768)."""
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
function main "Settings"
  in
    command_line
  out
    return_code
  do
"""


class Settings(unittest.TestCase):
    def test_title_status_modes_and_fonts(self):
        with kwine.TempDir() as tmp:
            exe = kwine.build_main(tmp, "settings", HEADER, r'''
console_on true
console_write (text_add window_title "|" videomodes "|" font_list "|")
console_on false
window_title "New title"
status_text "Ready\r\nnot shown"
wait 4
''')
            names = [tmp / "stdin", tmp / "stdout", tmp / "stderr"]
            names[0].write_bytes(b"")
            proc = subprocess.Popen(["wine", str(kwine.WIN32_BIN / "kuvix-launch.exe"), "--pipes",
                                     *(kwine.windows_path(n) for n in names), "30000", kwine.windows_path(exe)],
                                    env=kwine.wine_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            probe = subprocess.run(["wine", str(kwine.WIN32_BIN / "kuvix-probe.exe"), "New title"],
                                   env=kwine.wine_env(), capture_output=True, text=True, timeout=60)
            result = kwine.finish(proc, 30)
            self.assertEqual(result.code, 0)
            title, modes, fonts = names[1].read_bytes().decode("latin-1").split("|")[:3]

        self.assertEqual(probe.returncode, 0, "the caption did not change")
        bars = [line.split() for line in probe.stdout.splitlines() if "msctls_statusbar32" in line]
        self.assertEqual(len(bars), 1, probe.stdout)
        _, ident, _, style, _, _, *text = bars[0]
        self.assertEqual(int(ident), 12524)
        self.assertTrue(int(style, 16) & 0x10000000, "the status bar is hidden")
        self.assertEqual(" ".join(text), "Ready")

        self.assertEqual(title, "Settings")
        lines = modes.split("\r\n")
        self.assertEqual(lines[-1], "")
        self.assertIn("1024*768/32<", lines)
        self.assertEqual(sum(line.endswith("<") for line in lines), 1)
        families = fonts.split("\r\n")
        self.assertEqual(families[-1], "")
        self.assertGreater(len(families), 2)
        self.assertEqual(len(set(families)), len(families), "a family is listed twice")


if __name__ == "__main__":
    unittest.main()

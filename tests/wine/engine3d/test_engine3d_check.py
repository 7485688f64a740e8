"""The scene and .X reader checks on the Win32 build, with the exporter fixtures read through the read
channel."""
import pathlib
import unittest

import kwine

FIXTURES = pathlib.Path(__file__).resolve().parents[2] / "host" / "engine3d" / "fixtures"


class Engine3dOnWin32(unittest.TestCase):
    def test_check_program_reports_no_failure(self):
        result = kwine.run(kwine.WIN32_BIN / "kuvix_engine3d_check.exe", [kwine.windows_path(FIXTURES)], timeout=120)
        self.assertIn("0 failures", result.stdout, result.stdout)
        self.assertEqual(result.code, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()

"""The foundation checks on the Win32 build: conversions bit-identical to the host, the allocator on
fixed-address regions."""
import unittest

import kwine


class FoundationOnWin32(unittest.TestCase):
    def test_check_program_reports_no_failure(self):
        result = kwine.run(kwine.WIN32_BIN / "kuvix_foundation_check.exe", timeout=60)
        self.assertIn("fpu control word 037f", result.stdout)
        self.assertIn("0 failures", result.stdout, result.stdout)
        self.assertEqual(result.code, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()

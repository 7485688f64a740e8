"""The Win32 build of libjpeg-turbo (from Debian's source package) links and works under Wine."""
import unittest

import kwine


class Jpeg(unittest.TestCase):
    def test_round_trip(self):
        r = kwine.run(kwine.WIN32_BIN / "jpeg-check.exe")
        self.assertEqual(r.code, 0, r.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The registry value "Language" chooses the language row: German writes numbers with ",", and without
the value (or with a language no row has) the user's default language, English here, writes ".".
The value lives in the shared Wine prefix, so the test runs alone and removes it afterwards."""
import subprocess
import unittest
from pathlib import Path

import kwine

RUN_ALONE = True
KEY = r"HKLM\Software\Quorvel Software\Kuvix"


def reg(*args):
    subprocess.run(["wine", "reg", *args], env=kwine.wine_env(), capture_output=True, check=False)


class LanguageChoice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp_dir = kwine.TempDir()
        tmp = cls.tmp_dir.__enter__()
        image = tmp / "separator.kuv"
        subprocess.run([str(kwine.host_tool("kuvix-asm")), str(Path(__file__).with_name("separator.kvs")),
                        "-o", str(image)], check=True)
        cls.exe = kwine.join(image, tmp / "separator.exe")

    @classmethod
    def tearDownClass(cls):
        reg("delete", KEY, "/f")
        cls.tmp_dir.__exit__(None, None, None)

    def run_with(self, language):
        if language is None:
            reg("delete", KEY, "/f")
        else:
            reg("add", KEY, "/v", "Language", "/t", "REG_DWORD", "/d", str(language), "/f")
        return kwine.run(self.exe).code

    def test_registry_value_chooses_the_row(self):
        for language, expected in [(7, 1), (9, 2), (None, 2), (99, 2), (0, 2)]:
            with self.subTest(language=language):
                self.assertEqual(self.run_with(language), expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The run-time imports only the system libraries start-up itself needs: every other one (multimedia,
compression manager, common controls' extras, sockets, 3D) is bound at its first use, so that loading
it costs nothing to a program that never uses it."""
import re
import subprocess
import unittest

import kwine

START_UP_LIBRARIES = {"ADVAPI32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "USER32.DLL"}


def imported_libraries(exe):
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], check=True, capture_output=True,
                          text=True).stdout
    return {name.upper() for name in re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)}


class Imports(unittest.TestCase):
    def test_the_run_time_imports_only_what_start_up_needs(self):
        libraries = imported_libraries(kwine.WIN32_BIN / "kuvix.exe")
        self.assertIn("USER32.DLL", libraries)  # the dump was read
        self.assertLessEqual(libraries, START_UP_LIBRARIES, libraries - START_UP_LIBRARIES)


if __name__ == "__main__":
    unittest.main()

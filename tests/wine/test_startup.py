"""Start-up under Wine: the image checks, the LOADER resource and the exit codes."""
import re
import subprocess
import unittest

import images
import kwine


class StartupExitCodes(unittest.TestCase):
    CASES = [
        # name, image bytes, runtime, expected exit code
        ("minimal image", images.minimal(), "kuvix.exe", 0),
        ("alternate magic REL+1", images.minimal(b"REL\x01"), "kuvix.exe", 0),
        ("image of 499 bytes", images.minimal()[:499], "kuvix.exe", 251),
        # Passes the size check, but its sections run past its end: the loader refuses it.
        ("image cut to 500 bytes", images.minimal()[:500], "kuvix.exe", 251),
        ("magic KUV+2", images.minimal(b"KUV\x02"), "kuvix.exe", 251),
        ("magic of another kind", images.minimal(b"MZ\x90\x00"), "kuvix.exe", 251),
        ("run-time without LOADER", images.minimal(), "kuvix-noloader.exe", 251),
    ]

    def test_joined_images(self):
        with kwine.TempDir() as tmp:
            started = []
            for i, (name, data, runtime, _) in enumerate(self.CASES):
                img = tmp / f"case{i}.kuv"
                img.write_bytes(data)
                exe = kwine.join(img, tmp / f"case{i}.exe", runtime=runtime, unchecked=True)
                started.append(kwine.start(exe))
            for (name, _, _, expected), proc in zip(self.CASES, started):
                with self.subTest(name):
                    self.assertEqual(kwine.finish(proc).code, expected)

    def test_unjoined_runtime_reads_the_image_beside_it(self):
        with kwine.TempDir() as tmp:
            exe = tmp / "prog.exe"
            exe.write_bytes((kwine.WIN32_BIN / "kuvix.exe").read_bytes())
            self.assertEqual(kwine.run(exe).code, 251, "no image file: refused")
            (tmp / "prog.kuv").write_bytes(images.minimal())
            self.assertEqual(kwine.run(exe).code, 0)
            (tmp / "prog.kuv").write_bytes(images.minimal(b"KUV\x02"))
            self.assertEqual(kwine.run(exe).code, 251)

    def test_unjoined_runtime_reads_the_image_named_by_the_environment(self):
        with kwine.TempDir() as tmp:
            (tmp / "other.kuv").write_bytes(images.minimal())
            env = {"KUVIX_IMAGE": kwine.windows_path(tmp / "other.kuv")}
            self.assertEqual(kwine.run(kwine.WIN32_BIN / "kuvix.exe", env=env).code, 0)


class Bench(unittest.TestCase):
    def test_full_32_bit_exit_codes_arrive(self):
        for code in (0, 44, 300, 65536, 4294967295):
            with self.subTest(code=code):
                self.assertEqual(kwine.run(kwine.WIN32_BIN / "exit-with.exe", [str(code)]).code, code)

    def test_a_hanging_program_is_stopped_at_the_time_limit(self):
        r = kwine.run(kwine.WIN32_BIN / "exit-with.exe", ["hang"], timeout=1)
        self.assertTrue(r.timed_out)
        self.assertIsNone(r.code)


class JoinedExecutable(unittest.TestCase):
    def test_objdump_accepts_it_and_sees_the_section_last(self):
        with kwine.TempDir() as tmp:
            (tmp / "p.kuv").write_bytes(images.minimal())
            exe = kwine.join(tmp / "p.kuv", tmp / "p.exe")
            out = subprocess.run(["i686-w64-mingw32-objdump", "-h", str(exe)], capture_output=True,
                                 text=True, check=True).stdout
            sections = [m.group(1) for m in re.finditer(r"^\s*\d+\s+(\S+)", out, re.M)]
            self.assertEqual(sections[-1], ".kuvprg")

    def test_second_join_is_refused_and_writes_nothing(self):
        with kwine.TempDir() as tmp:
            (tmp / "p.kuv").write_bytes(images.minimal())
            exe = kwine.join(tmp / "p.kuv", tmp / "p.exe")
            r = subprocess.run([str(kwine.host_tool("kuvix-join")), str(exe), str(tmp / "p.kuv"),
                                str(tmp / "again.exe")], capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn("already holds a program image", r.stderr)
            self.assertEqual(sorted(p.name for p in tmp.iterdir()), ["p.exe", "p.kuv"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Files and directories under Wine: programs read and write real files in a temporary folder (their
current directory), and the bytes they leave are compared with what the file elements prescribe."""
import struct
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import kwine  # noqa: E402

HEADER = """language en id=9 codepage=1252
number n = 0
number v = 0
text t = ""
text u = ""
text w = ""
function main "Files"
  in
    command_line
  out
    return_code
  do
"""


def build(tmp, name, body):
    """Assembles and joins a program whose main function runs the given lines."""
    return kwine.build_main(tmp, name, HEADER, body)


def run(tmp, name, body, timeout=30):
    result = kwine.run(build(tmp, name, body), cwd=tmp, timeout=timeout)
    if result.timed_out:
        raise AssertionError(f"{name} did not end")
    return result.code


def doubles(data):
    return list(struct.unpack(f"<{len(data) // 8}d", data))


class Writers(unittest.TestCase):
    def test_numbers_and_texts_are_written_exactly(self):
        with kwine.TempDir() as tmp:
            code = run(tmp, "writers", r'''
write_file_name " w.bin "
file_int8 -129
file_int8 10000000000
file_uint8 255.4
file_uint8 -3
file_int16 40000
file_int16 -300
file_uint16 -5
file_int24 -1
file_uint24 20000000
file_int32 -2
file_int32 3000000000
file_uint32 -0.7
file_uint32 4294967296
file_uint32 4294967303.4
file_float 0.1
file_double -2
file_bool true
file_bool false
file_text_zero "abc"
file_text_line "line"
file_text_fixed "abcdefghijklm"
file_text_fixed "abc"
unicode_text true
file_text_zero "Aé"
file_text_line "€"
text_length_fixed 3
file_text_fixed "xyzw"
file_text_fixed "q"
unicode_text false
return_code (write_position)
''')
            expected = (struct.pack("<bbBBhhH", -128, 127, 255, 0, 32767, -300, 0) + b"\xff" * 6
                        + struct.pack("<iiIII", -2, -2**31, 0, 0, 7)
                        + struct.pack("<fd", 0.1, -2.0) + b"\x01\x00" + b"abc\x00" + b"line\r\n"
                        + b"abcdefghij" + b"abc       "
                        + "Aé\x00€\r\n".encode("utf-16-le") + "xyzq  ".encode("utf-16-le"))
            self.assertEqual((tmp / "w.bin").read_bytes(), expected)
            self.assertEqual(code, len(expected))

    def test_a_position_jump_flushes_and_starts_a_new_run(self):
        with kwine.TempDir() as tmp:
            (tmp / "j.bin").write_bytes(b"#" * 120)
            run(tmp, "jump", r'''
write_file_name "j.bin"
file_uint8 65
file_uint8 66
file_uint8 67
write_position 100
file_uint8 90
write_position 1
file_uint8 98
write_position -7
file_uint8 97
''')
            # Opening never truncates: the bytes not written keep their old values.
            self.assertEqual((tmp / "j.bin").read_bytes(), b"abC" + b"#" * 97 + b"Z" + b"#" * 19)

    def test_file_size_sets_the_write_file_length(self):
        with kwine.TempDir() as tmp:
            (tmp / "s.bin").write_bytes(b"0123456789")
            (tmp / "e.bin").write_bytes(b"ab")
            run(tmp, "size", r'''
write_file_name "s.bin"
file_uint8 120
file_size 4
write_file_name "e.bin"
file_size 5
''')
            self.assertEqual((tmp / "s.bin").read_bytes(), b"x123")
            self.assertEqual((tmp / "e.bin").read_bytes(), b"ab\x00\x00\x00")


class Readers(unittest.TestCase):
    def test_numbers_the_end_of_the_file_and_the_error_flag(self):
        with kwine.TempDir() as tmp:
            data = (b"\xfe" + b"\xfe" + struct.pack("<hHi", -300, 65000, -5) + b"\x56\x34\x92" + b"\x56\x34\x92"
                    + struct.pack("<Ifd", 4000000000, 1.5, -0.25) + b"\x07")
            (tmp / "r.bin").write_bytes(data)
            run(tmp, "readers", r'''
read_file_name "r.bin"
write_file_name "o.bin"
file_double (file_int8)
file_double (file_uint8)
file_double (file_int16)
file_double (file_uint16)
file_double (file_int32)
file_double (file_int24)
file_double (file_uint24)
file_double (file_uint32)
file_double (file_float)
file_double (file_double)
file_bool (file_bool)
file_bool (file_error)
file_double (file_size)
file_double (file_uint8)
file_bool (file_error)
file_double (read_position)
file_error false
file_bool (file_error)
read_position 2
file_double (file_int16)
''')
            out = (tmp / "o.bin").read_bytes()
            values = doubles(out[:80])
            self.assertEqual(values, [-2, 254, -300, 65000, -5, 0x923456 - 2**24, 0x923456, 4000000000,
                                      1.5, -0.25])
            self.assertEqual(out[80:82], b"\x01\x00")
            self.assertEqual(doubles(out[82:98]), [len(data), 0])  # past the end: 0
            self.assertEqual(out[98], 1)                           # ... and the flag is set
            self.assertEqual(doubles(out[99:107]), [len(data) + 1])  # ... and the position moved on
            self.assertEqual(out[107], 0)
            self.assertEqual(doubles(out[108:]), [-300])

    def test_four_line_endings_read_the_same_lines(self):
        with kwine.TempDir() as tmp:
            for i, end in enumerate([b"\r\n", b"\n", b"\r", b"\n\r"]):
                (tmp / f"l{i}.txt").write_bytes(b"one" + end + end + b"three" + end)
            body = ['write_file_name "lines.out"']
            for i in range(4):
                body += ["file_error false", f'read_file_name "l{i}.txt"'] + ["file_text_zero (file_text_line)"] * 3
                body += ["file_bool (file_error)", "file_text_zero (file_text_line)", "file_bool (file_error)"]
            run(tmp, "lines", "\n".join(body))
            self.assertEqual((tmp / "lines.out").read_bytes(), b"one\x00\x00three\x00\x00\x00\x01" * 4)

    def test_unicode_and_fixed_texts_are_read_back(self):
        with kwine.TempDir() as tmp:
            (tmp / "u.txt").write_bytes("Grüße\r\n€uro\x00fixed\x00 ".encode("utf-16-le") + b"x")
            (tmp / "f.txt").write_bytes(b"abc       a\x00c")
            run(tmp, "texts", r'''
write_file_name "t.out"
read_file_name "u.txt"
unicode_text true
@t (file_text_line)
@u (file_text_zero)
text_length_fixed 7
@v (read_position)
@w (file_text_fixed)
unicode_text false
file_text_zero @t
file_text_zero @u
file_text_zero @w
read_file_name "f.txt"
text_length_fixed 10
file_text_zero (file_text_fixed)
file_text_zero (file_text_fixed)
file_bool (file_error)
file_double @v
''')
            out = (tmp / "t.out").read_bytes()
            self.assertEqual(out[:-8], "Grüße\x00€uro\x00fixed\x00abc\x00a c\x00\x01".encode("cp1252"))
            self.assertEqual(doubles(out[-8:]), [2 * 12])


class WholeFiles(unittest.TestCase):
    def test_create_copy_move_delete_and_exists(self):
        with kwine.TempDir() as tmp:
            (tmp / "full.txt").write_bytes(b"data")
            (tmp / "src.txt").write_bytes(b"source")
            (tmp / "dst.txt").write_bytes(b"old")
            (tmp / "pic.bmp").write_bytes(b"")
            checks = [
                (r'(file_create "new\\deep\\er\\made.txt")', True),
                ('(file_create "full.txt")', True),
                (r'(file_create "nothing\\")', False),
                (r'(file_exists "new\\deep\\er\\made.txt")', True),
                ('(file_exists "*.txt")', True),
                ('(file_exists "*.wav")', False),
                ('(file_exists "C:")', True),
                (r'(file_exists "Z:\\")', True),
                ('(file_exists "")', False),
                (r'(dir_create "tree\\a\\b\\")', True),
                (r'(file_exists "tree\\a\\b")', True),
                ('(file_error)', True),  # from the failed create
            ]
            body = []
            for i, (expr, _) in enumerate(checks):
                body += [f"if if_cond={expr}", "  if_then", f"    @n (+ @n {1 << i})"]
            body += ['file_error false', 'read_file_name "src.txt"', 'write_file_name "dst.txt"',
                     'if if_cond=(file_copy)', '  if_then', '    @n (+ @n 4096)',
                     'if if_cond=(file_error)', '  if_then', '    @n (+ @n 8192)',
                     'write_file_name "copy.txt"', 'file_copy',
                     'read_file_name "copy.txt"', 'write_file_name "moved.txt"', 'file_move',
                     'if if_cond=(file_delete "src.txt")', '  if_then', '    @n (+ @n 16384)',
                     r'if if_cond=(file_delete "tree\\a\\b")', '  if_then', '    @n (+ @n 32768)',
                     'if if_cond=(file_delete "tree")', '  if_then', '    @n (+ @n 65536)',
                     'return_code @n']
            code = run(tmp, "whole", "\n".join(body))
            expected = sum(1 << i for i, (_, want) in enumerate(checks) if want) + 8192 + 16384 + 32768
            self.assertEqual(code, expected, f"{code:b} != {expected:b}")
            self.assertEqual((tmp / "new/deep/er/made.txt").read_bytes(), b"")
            self.assertEqual((tmp / "full.txt").read_bytes(), b"")
            self.assertEqual((tmp / "dst.txt").read_bytes(), b"old")  # never overwritten
            self.assertEqual((tmp / "moved.txt").read_bytes(), b"source")
            self.assertFalse((tmp / "copy.txt").exists())
            self.assertFalse((tmp / "src.txt").exists())
            self.assertFalse((tmp / "tree/a/b").exists())
            self.assertTrue((tmp / "tree/a").is_dir())  # not empty: not removed

    def test_file_list_gives_each_mask_in_turn(self):
        with kwine.TempDir() as tmp:
            for name in ["b.txt", "a.txt", "p.bmp"]:
                (tmp / name).write_bytes(b"")
            (tmp / "sub").mkdir()
            run(tmp, "list", r'''
@t (file_list "*.txt; *.bmp ;")
@u (file_list)
write_file_name "list.out"
file_text_zero @t
file_text_zero @u
''')
            first, everything, _ = (tmp / "list.out").read_bytes().split(b"\x00")
            names = first.split(b"\r\n")
            self.assertEqual(names[-1], b"")
            self.assertEqual(sorted(names[:2]), [b"a.txt", b"b.txt"])
            self.assertEqual(names[2:-1], [b"p.bmp"])
            self.assertEqual(sorted(everything.split(b"\r\n")[:-1]),
                             sorted([b".", b"..", b"a.txt", b"b.txt", b"p.bmp", b"sub", b"list.exe"]))


class Directories(unittest.TestCase):
    def test_current_directory_drive_and_disk(self):
        with kwine.TempDir() as tmp:
            (tmp / "inner").mkdir()
            run(tmp, "dirs", r'''
@t (current_dir)
current_dir "inner"
write_file_name "d.out"
file_text_zero @t
file_text_zero (current_dir)
file_double (drive_type)
file_double (disk_size)
file_double (disk_free)
file_double (volume_serial)
file_bool (file_error)
''')
            out = (tmp / "inner/d.out").read_bytes()
            here = kwine.windows_path(tmp).encode()
            first, second, rest = out.split(b"\x00", 2)
            self.assertEqual(first.lower(), here.lower())
            self.assertEqual(second.lower(), here.lower() + b"\\inner")
            drive, size, free, serial = doubles(rest[:32])
            self.assertIn(drive, (2, 3, 4))
            self.assertGreater(size, 0)
            self.assertTrue(0 < free <= size)
            self.assertTrue(0 <= serial <= 4294967295 and serial == int(serial))
            self.assertEqual(rest[32], 0)


class AttributesAndTimes(unittest.TestCase):
    def test_attributes_and_written_time(self):
        with kwine.TempDir() as tmp:
            when = 13000000000.5  # seconds since 1601, local time
            code = run(tmp, "attrs", rf'''
write_file_name "a.txt"
file_uint8 1
file_time_written {when}
attr_readonly true
read_file_name "a.txt"
if if_cond=(attr_readonly)
  if_then
    @n (+ @n 1)
if if_cond=(attr_directory)
  if_then
    @n (+ @n 2)
if if_cond=(= (file_time_written) {when})
  if_then
    @n (+ @n 4)
read_file_name "."
if if_cond=(attr_directory)
  if_then
    @n (+ @n 8)
read_file_name "missing"
if if_cond=(attr_archive)
  if_then
    @n (+ @n 16)
if if_cond=(file_error)
  if_then
    @n (+ @n 32)
return_code @n
''')
            self.assertEqual(code, 1 + 4 + 8 + 32)
            self.assertEqual((tmp / "a.txt").read_bytes(), b"\x01")
            offset = time.localtime().tm_gmtoff
            self.assertAlmostEqual((tmp / "a.txt").stat().st_mtime, when - 11644473600 - offset, delta=1)


class Aliases(unittest.TestCase):
    def test_alias_file_of_the_folder(self):
        with kwine.TempDir() as tmp:
            (tmp / "pics").mkdir()
            (tmp / "bare").mkdir()
            (tmp / "pics/ALIASES.INI").write_bytes(
                b"[LANGID 5]\r\nPICTURE.BMP=Obrazek\r\nONLY.BMP=Jen cesky\r\n"
                b"[LANGID 9]\r\nPICTURE.BMP=My picture\r\n")
            run(tmp, "alias", r'''
read_file_name "pics\\PICTURE.BMP"
@t (file_alias)
read_file_name "pics\\ONLY.BMP"
@u (file_alias)
read_file_name "bare\\PICTURE.BMP"
@w (file_alias)
write_file_name "bare\\SONG.WAV"
file_alias "  My song "
write_file_name "alias.out"
file_text_zero @t
file_text_zero @u
file_text_zero @w
file_text_zero (file_alias)
read_file_name "bare\\SONG.WAV"
file_text_zero (file_alias)
''')
            self.assertEqual((tmp / "alias.out").read_bytes(), b"My picture\x00Jen cesky\x00PICTURE\x00PICTURE\x00My song\x00")
            ini = (tmp / "bare/ALIASES.INI").read_bytes()
            self.assertIn(b"[LANGID 9]", ini)
            self.assertIn(b"SONG.WAV=My song", ini)


class AutoClose(unittest.TestCase):
    def test_idle_files_close_so_that_another_process_can_delete_them(self):
        with kwine.TempDir() as tmp:
            # Keeps writing for four seconds (the file stays open), then waits five (it closes).
            holder = build(tmp, "holder", r'''
write_file_name "held.bin"
@v (+ (time_counter) 4)
while while_cond=(< (time_counter) @v)
  while_body
    write_position 0
    file_uint8 7
wait 5
''')
            deleter = build(tmp, "deleter", r'''
if if_cond=(file_delete "held.bin")
  if_then
    return_code 1
''')
            start = time.time()
            proc = kwine.start(holder, cwd=tmp, timeout=30)
            try:
                deadline = start + 10
                while not (tmp / "held.bin").exists() and time.time() < deadline:
                    time.sleep(0.05)
                self.assertTrue((tmp / "held.bin").exists())
                opened = time.time()
                self.assertEqual(kwine.run(deleter, cwd=tmp).code, 0)  # open: the delete fails
                self.assertLess(time.time() - opened, 3.5, "too slow to test while the file is open")
                while time.time() < opened + 4 + 1.5:
                    time.sleep(0.05)
                self.assertEqual((tmp / "held.bin").read_bytes(), b"\x07")  # flushed by the close
                self.assertEqual(kwine.run(deleter, cwd=tmp).code, 1)
                self.assertFalse((tmp / "held.bin").exists())
            finally:
                result = kwine.finish(proc, timeout=30)
            self.assertFalse(result.timed_out)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Picture and icon files under Wine: real files (a JPEG from cjpeg, an AVI, BMPs of several depths
and codings, a 16-colour ICO with its mask) read by a program and written back as BMP and ICO, and a
picture smoothly resized and brightened with dithering. The written indices must be what the rules
give (computed here a second time, from the same decoded JPEG rows as djpeg gives them), and the same
files from the host run-time must be identical."""
import struct
import subprocess
import unittest

import kwine
import reference as ref


def ppm_rows(data):
    """(width, height, rgb top row first) of a binary PPM or PGM as djpeg writes them."""
    parts = data.split(maxsplit=4)
    kind, w, h = parts[0], int(parts[1]), int(parts[2])
    body = parts[4]
    n = 3 if kind == b"P6" else 1
    rgb = [tuple(body[i * n:(i + 1) * n]) * (3 if n == 1 else 1) for i in range(w * h)]
    return w, h, rgb


def bottom_up(w, h, rgb):
    return [p for y in reversed(range(h)) for p in rgb[y * w:(y + 1) * w]]


def bmp(width, height, bits, data, colors=b"", compression=0, header=40, used=0):
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(data), 2835, 2835, used,
                       0).ljust(header, b"\0")
    offset = 14 + len(info) + len(colors)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colors + data


def table(entries):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in entries)


class Fixture:
    """One input file and the indices its picture must have (bottom row first)."""

    def __init__(self, name, data, width, height, indices):
        self.name, self.data, self.width, self.height, self.indices = name, data, width, height, indices


def fixtures(tmp):
    out = []
    # A JPEG of colour gradients, and a grey one: the expected indices start from djpeg's rows.
    ppm = tmp / "src.ppm"
    ppm.write_bytes(b"P6 23 14 255\n" + bytes((x * 11 + c * 70 + y * 9) & 255 for y in range(14) for x in range(23)
                                              for c in range(3)))
    pgm = tmp / "src.pgm"
    pgm.write_bytes(b"P5 17 9 255\n" + bytes((x * 15 + y * 20) & 255 for y in range(9) for x in range(17)))
    for name, source in (("colour.jpg", ppm), ("grey.jpg", pgm)):
        jpeg = subprocess.run(["cjpeg", "-quality", "85", str(source)], check=True, capture_output=True).stdout
        rows = subprocess.run(["djpeg", "-dct", "float", "-pnm"], input=jpeg, check=True, capture_output=True).stdout
        w, h, rgb = ppm_rows(rows)
        out.append(Fixture(name, jpeg, w, h, ref.diffuse(w, h, bottom_up(w, h, rgb), True)))

    # 24 bits behind a V5 header (124 bytes), with both reserved colours.
    w, h = 5, 3
    rgb = [ref.TRANSPARENT, ref.SHADOW, (150, 34, 140), (10, 200, 30), (255, 255, 255)] + [(128, 128, 128)] * 10
    data = b""
    for y in range(h):
        row = b"".join(bytes((b, g, r)) for r, g, b in rgb[y * w:(y + 1) * w])
        data += row + b"\0" * (-len(row) % 4)
    out.append(Fixture("v5.bmp", bmp(w, h, 24, data, header=124), w, h, ref.diffuse(w, h, rgb, True)))

    # 8 bits: colour-table entries diffused, the reserved one kept.
    colors = [ref.TRANSPARENT, (128, 128, 128), (20, 40, 250), (255, 255, 255)]
    px = [(x + 2 * y) % 4 for y in range(4) for x in range(6)]
    data = b"".join(bytes(px[y * 6:(y + 1) * 6]) + b"\0\0" for y in range(4))
    out.append(Fixture("eight.bmp", bmp(6, 4, 8, data, table(colors), used=4), 6, 4,
                       ref.diffuse(6, 4, [colors[v] for v in px], True)))

    # RLE4 and RLE8 through the translation table (the first entry is the shadow colour).
    colors4 = [ref.SHADOW] + [ref.PALETTE[2 + 13 * k] for k in range(15)]
    t4 = ref.translate(table(colors4))
    rle4 = bytes([7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 3, 0xF0, 0, 1])
    # An encoded run of 7 (nibbles 1 2 alternating), the end of the line, an absolute run of 5 nibbles,
    # the end of the line, an encoded run of 3 (F 0 F), the end of the bitmap.
    px4 = [1, 2, 1, 2, 1, 2, 1] + [3, 4, 5, 6, 7, 0, 0] + [15, 0, 15, 0, 0, 0, 0]
    out.append(Fixture("rle4.bmp", bmp(7, 3, 4, rle4, table(colors4), compression=2), 7, 3, [t4[v] for v in px4]))
    colors8 = [ref.PALETTE[i] for i in (212, 100, 5, 223)] + [ref.TRANSPARENT]
    rle8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1])
    # A run of 3, an absolute run of 3, the end of the line, a delta by (2, 0) and a run of 1 on row 1.
    px8 = [1, 1, 1, 2, 3, 4] + [0, 0, 1, 0, 0, 0] + [0, 0, 0, 0, 0, 0]
    out.append(Fixture("rle8.bmp", bmp(6, 3, 8, rle8, table(colors8), compression=1, used=5), 6, 3,
                       ref.diffuse(6, 3, [colors8[v] for v in px8], True)))

    # The first uncompressed frame of an AVI: 16-bit pixels, no reserved colours.
    aw, ah = 6, 5
    frame, rgb16 = b"", []
    for y in range(ah):
        row = b""
        for x in range(aw):
            r, g, b = (x * 5) & 31, (y * 7) & 31, (x * y + 3) & 31
            row += struct.pack("<H", (r << 10) | (g << 5) | b)
            rgb16.append(tuple((c << 3) | (c >> 2) for c in (r, g, b)))
        frame += row + b"\0" * (-len(row) % 4)

    def chunk(ident, payload):
        return ident + struct.pack("<I", len(payload)) + payload + b"\0" * (len(payload) & 1)

    avih = bytearray(56)
    struct.pack_into("<II", avih, 32, aw, ah)
    hdrl = b"hdrl" + chunk(b"avih", bytes(avih))
    movi = b"movi" + chunk(b"01wb", b"\1\2\3") + chunk(b"00db", frame)
    body = b"AVI LIST" + struct.pack("<I", len(hdrl)) + hdrl + b"LIST" + struct.pack("<I", len(movi)) + movi
    out.append(Fixture("movie.avi", b"RIFF" + struct.pack("<I", len(body)) + body, aw, ah,
                       ref.diffuse(aw, ah, rgb16, False)))

    # The picture the smooth functions start from: colours with transparent and shadow pixels.
    sw, sh = 9, 7
    rgb = [ref.TRANSPARENT if (x + y) % 5 == 0 else ref.SHADOW if x == 4 and y > 3 else
           ((x * 29) % 256, (y * 37) % 256, ((x + y) * 17) % 256) for y in range(sh) for x in range(sw)]
    data = b""
    for y in range(sh):
        row = b"".join(bytes((b, g, r)) for r, g, b in rgb[y * sw:(y + 1) * sw])
        data += row + b"\0" * (-len(row) % 4)
    out.append(Fixture("smooth.bmp", bmp(sw, sh, 24, data), sw, sh, ref.diffuse(sw, sh, rgb, True)))
    return out


def smooth_results(source):
    """The smooth resize to 13 x 5 and the brightness 0.7, both dithered, of a fixture's picture."""
    w, h = 13, 5
    resized = ref.filter_to_indices(w, h, ref.resize_smooth(source.width, source.height, source.indices, w, h), True)
    bright = []
    for i in source.indices:
        b, g, r, t, s = ref.filter_pixel(i)
        bright.append(tuple(ref.clamp_byte(0.7 * c) for c in (b, g, r)) + (t, s))
    bright = ref.filter_to_indices(source.width, source.height, bright, True)
    return [Fixture("smooth.bmp.resized", b"", w, h, resized),
            Fixture("smooth.bmp.bright", b"", source.width, source.height, bright)]


def icon_file():
    """A 16-colour 32 x 32 ICO with a mask over its left quarter, and the indices it must give."""
    colors = [ref.PALETTE[i] for i in (223, 2, 100, 212)] + [(9, 99, 199)] * 12
    t = ref.translate(table(colors))
    px = [(x // 8 + y // 8) % 4 for y in range(32) for x in range(32)]
    nibbles = bytes((px[i] << 4) | px[i + 1] for i in range(0, 1024, 2))
    mask = b"".join(b"\xFF\0\0\0" for _ in range(32))
    image = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, 0, 0, 0, 0, 0) + table(colors) + nibbles + mask
    head = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22)
    want = [0 if i % 32 < 8 else t[px[i]] for i in range(1024)]
    return head + image, want


def program(names):
    lines = ["# Reads each picture file and writes it back as BMP; reads the icon and writes it back as ICO.",
             "# The exit code counts the files that did not read.", "number failed = 0", "picture p", "icon i",
             'function main "Picture files"', "  in", "    command_line", "  out", "    return_code", "  do"]
    for name in names:
        lines += [f'    read_file_name "{name}"', "    @p file_background",
                  "    if if_cond=(file_error)", "      if_then", "        @failed (+ @failed 1)",
                  "        file_error false", f'    write_file_name "{name}.out.bmp"', "    file_background @p"]
    lines += ['    read_file_name "smooth.bmp"', "    @p file_background",
              '    write_file_name "smooth.bmp.resized.out.bmp"',
              "    file_background (background_resize background_resize_picture=@p background_resize_width=0.40625 "
              "background_resize_height=0.15625 background_smooth=true background_dither=true)",
              '    write_file_name "smooth.bmp.bright.out.bmp"',
              "    file_background (background_brightness background_brightness_picture=@p "
              "background_brightness_factor=0.7 background_dither=true)"]
    lines += ['    read_file_name "in.ico"', "    @i file_icon", "    if if_cond=(file_error)", "      if_then",
              "        @failed (+ @failed 1)", '    write_file_name "in.ico.out.ico"', "    file_icon @i",
              "    return_code @failed"]
    return "\n".join(lines) + "\n"


class PictureFiles(unittest.TestCase):
    def test_files_read_and_written_give_the_prescribed_indices(self):
        with kwine.TempDir() as tmp:
            cases = fixtures(tmp)
            ico, ico_want = icon_file()
            source = tmp / "files.kvs"
            source.write_text(program([c.name for c in cases]))
            image = tmp / "files.kuv"
            subprocess.run([str(kwine.host_tool("kuvix-asm")), str(source), "-o", str(image)], check=True)
            exe = kwine.join(image, tmp / "files.exe")
            runs = {}
            for where in ("wine", "host"):
                folder = tmp / where
                folder.mkdir()
                for c in cases:
                    (folder / c.name).write_bytes(c.data)
                (folder / "in.ico").write_bytes(ico)
                if where == "wine":
                    r = kwine.run(exe, cwd=folder, timeout=60)
                    self.assertEqual(r.code, 0, "files that did not read under Wine")
                else:
                    r = subprocess.run([str(kwine.host_tool("kuvix-hostrun")), str(image)], cwd=folder,
                                       capture_output=True, text=True, timeout=60)
                    self.assertIn("kuvix: exit 0\n", r.stdout + r.stderr)
                runs[where] = folder
            smooth = [c for c in cases if c.name == "smooth.bmp"][0]
            for c in cases + smooth_results(smooth):
                with self.subTest(c.name):
                    written = (runs["wine"] / f"{c.name}.out.bmp").read_bytes()
                    w, h, indices = ref.read_rle8_bmp(written)
                    self.assertEqual((w, h), (c.width, c.height))
                    self.assertEqual(indices, c.indices)
                    self.assertEqual(written, (runs["host"] / f"{c.name}.out.bmp").read_bytes(),
                                     "the host run-time wrote another file")
            written = (runs["wine"] / "in.ico.out.ico").read_bytes()
            pixels, mask = ref.read_written_ico(written)
            self.assertEqual(pixels, ico_want)
            self.assertEqual(mask, [1 if v == 0 else 0 for v in ico_want])
            self.assertEqual(written, (runs["host"] / "in.ico.out.ico").read_bytes())


if __name__ == "__main__":
    unittest.main(verbosity=2)

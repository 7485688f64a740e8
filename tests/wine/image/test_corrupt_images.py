"""Corrupt images under Wine: a section found short is refused (exit 251) before any pool is filled, even
behind sections that would make millions of items from a few bytes; without the short section the same
image loads."""
import struct
import unittest

import images
import kwine

TEXT, MAP, SOUND, MUSIC = 7, 10, 13, 14
MOST = 1 << 24  # the most items a load makes that the image does not store


def image(extra, text_count=0):
    """The minimal program with more sections; TEXT counts text_count texts and has no language block."""
    sections = {2: (1, images.node(47, data_section=3, data_index=0)),
                3: (1, images.node(47, data_section=4, data_index=0)),
                4: (1, images.node(47))}
    sections[TEXT] = (text_count, b"")
    sections.update(extra)
    return images.image(sections)


class CorruptImages(unittest.TestCase):
    CASES = [
        # name, image, expected exit code
        ("texts without blocks, then a music item past the data", image({MUSIC: (1, b"")}, MOST), 251),
        ("texts without blocks, then a sound item past the data",
         image({SOUND: (1, struct.pack("<IIHBB", 100, 22050, 1, 1, 8))}, MOST), 251),
        ("a map of 2^24 cells stored with a zero dimension, then a music item past the data",
         image({MAP: (1, struct.pack("<II", 0, MOST)), MUSIC: (1, b"")}), 251),
        ("texts without blocks alone", image({}, MOST), 0),
    ]

    def test_refused_before_anything_is_made(self):
        with kwine.TempDir() as tmp:
            started = []
            for i, (name, data, _) in enumerate(self.CASES):
                self.assertLess(len(data), 1024, name)
                img = tmp / f"case{i}.kuv"
                img.write_bytes(data)
                started.append(kwine.start(kwine.join(img, tmp / f"case{i}.exe", unchecked=True), timeout=60))
            for (name, _, expected), proc in zip(self.CASES, started):
                with self.subTest(name):
                    result = kwine.finish(proc, timeout=60)
                    self.assertFalse(result.timed_out, name)
                    self.assertEqual(result.code, expected, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Program images built byte by byte, for tests that need images the source tools would not write."""
import struct

NAMES = ["IMPORT", "CLASS", "GLOBAL", "LOCAL", "PROGRAM", "STRUC", "REAL", "TEXT",
         "BOOL", "PICTURE", "MAP", "BACKGRND", "SPRITE", "SOUND", "MUSIC", "PALETTE"]


def node(element_id, flags=0, ref_kind=0, ref_index=0, data_section=-1, data_index=-1, icon=-1, text=-1):
    return struct.pack("<IIiiiiii", flags, ref_kind, ref_index, data_section, data_index, icon, text, element_id)


def image(sections=None, magic=b"KUV\x01", text_blocks=0):
    """sections: {index: (count, bytes)}; missing ones are empty. Returns the image bytes."""
    sections = sections or {}
    header = magic + struct.pack("<III", 2110, 16 + 16 * 32, 16)
    table = b""
    data = b""
    for i, name in enumerate(NAMES):
        count, payload = sections.get(i, (0, b""))
        extra2 = text_blocks if i == 7 else 0
        table += struct.pack("<II8sII8x", len(payload), count, name.ljust(8).encode(), 0, extra2)
        data += payload
    return header + table + data


def minimal(magic=b"KUV\x01"):
    """The smallest program: a main function with no commands."""
    return image({2: (1, node(47, data_section=3, data_index=0)),
                  3: (1, node(47, data_section=4, data_index=0)),
                  4: (1, node(47))}, magic=magic)

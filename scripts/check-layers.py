#!/usr/bin/env python3
"""Checks that includes run one way: each folder includes only its own files and folders below it.

Layers, bottom to top. Folders on one layer are peers and do not include each other: what one
element library needs of another goes down a layer, into the folder that owns it.
"""
import pathlib
import re
import sys

LAYERS = [
    ["platform"],
    ["foundation"],
    ["image"],
    ["exec"],
    ["compiler"],
    ["executor"],
    ["library", "graphics", "audio", "devices/files", "devices/input", "devices/serial", "devices/network",
     "devices/controls", "devices/system", "engine3d"],
    ["startup"],
    ["tools", "fuzz", "bench", "tests"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
# The small headers through which an element library offers other element libraries what they need of it.
OWNER_HEADERS = {
    "devices/files/file_channels.h",  # the read and write channels every resource reader and writer uses
    "graphics/playfield_view.h",  # where the playfield shows in the main window
    "graphics/fonts.h",  # font selection and the shared font cache
    "devices/controls/program_windows.h",  # which of the program's windows is current
    "devices/system/system_services.h",  # whether the console is on; the main window's title
    "graphics/icon_objects.h",  # the system icon of an icon, for window and button icons
    "graphics/pictures.h",  # a picture's pixels, for picture boxes
    "graphics/palette.h",  # the program palette picture boxes are drawn with
    "graphics/picture_reading.h",  # a picture read from the read channel (the 3D textures)
    "graphics/palette.h",  # the palette's colours (3D terrains and texture colours)
    "graphics/pictures.h",  # new pictures (the atlas of a map terrain)
    "graphics/icon_pixels.h",  # an icon's pixels (the atlas of a map terrain)
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The layer folder a repository path belongs to (the longest listed prefix), or None."""
    parts = pathlib.PurePosixPath(path).parts
    for n in (2, 1):
        key = "/".join(parts[:n])
        if key in RANK:
            return key
    return None


def check(top):
    faults = []
    for path in sorted(top.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc") or "build" in path.parts or ".deps" in path.parts:
            continue
        rel = path.relative_to(top).as_posix()
        own = folder_of(rel)
        if own is None:
            continue
        for line_no, target in ((m.string.count("\n", 0, m.start()) + 1, m.group(1))
                                for m in INCLUDE.finditer(path.read_text(errors="replace"))):
            other = folder_of(target)
            if other is None or other == own:
                continue
            if target in OWNER_HEADERS and RANK[other] == RANK[own]:
                continue
            if RANK[other] > RANK[own] or (RANK[other] == RANK[own] and RANK[own] < RANK["startup"]):
                faults.append(f"{rel}:{line_no}: includes {target} ({other}) from {own}, which is not below it")
    return faults


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(top)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) run up or sideways")
        return 1
    print("check-layers: every include runs down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

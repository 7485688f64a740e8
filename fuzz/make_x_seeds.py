#!/usr/bin/env python3
"""Writes seed .X files for fuzz_xfile: the test fixtures, and small text and binary meshes (4- and
8-byte floats) with frames, normals, colours, materials, a template definition and a reference."""
import pathlib
import shutil
import struct
import sys

TEXT = b"""xof 0303txt 0032
template Vendor { <00000000-0000-0000-0000-000000000000> DWORD a; }
Vendor { 1; }
Material M { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { "t.bmp"; } }
Frame F { FrameTransformMatrix { 0,0,1,0, 0,1,0,0, -1,0,0,0, 1,2,3,1;; }
 Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 4;0,1,2,3;, 2;0,1;;
  MeshNormals { 1; 0;0;1;; 2; 4;0,0,0,0;, 2;0,0;; }
  MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
  MeshVertexColors { 1; 0;1;0;0;1;;; }
  MeshMaterialList { 2; 2; 0,1;; {M} Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } } }
 Frame G { {F} } }
"""


def token(t):
    return struct.pack("<H", t)


def name(s, t=1):
    return token(t) + struct.pack("<I", len(s)) + s


def ints(values):
    return token(6) + struct.pack("<I", len(values)) + b"".join(struct.pack("<I", v) for v in values)


def reals(values, size):
    code = "<d" if size == 8 else "<f"
    return token(7) + struct.pack("<I", len(values)) + b"".join(struct.pack(code, v) for v in values)


def binary(size):
    head = b"xof 0303bin 00" + (b"64" if size == 8 else b"32")
    body = token(31) + name(b"Vendor") + token(10) + token(5) + bytes(16) + token(41) + name(b"a") + token(20) + token(11)
    body += name(b"Frame") + name(b"F") + token(10)
    body += name(b"FrameTransformMatrix") + token(10) + reals([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1], size) + token(11)
    body += name(b"Mesh") + token(10) + ints([3]) + reals([0, 0, 0, 1, 0, 0, 0, 1, 0], size) + ints([1, 3, 0, 1, 2])
    body += name(b"MeshMaterialList") + token(10) + ints([1, 1, 0]) + name(b"Material") + token(10)
    body += reals([1, 1, 0, 1, 2, 0, 0, 0, 0, 0, 0], size) + token(11) + token(11)
    body += token(11) + token(11)
    return head + body


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/fuzz/xfile-corpus")
    out.mkdir(parents=True, exist_ok=True)
    fixtures = pathlib.Path(__file__).resolve().parent.parent / "tests" / "host" / "engine3d" / "fixtures"
    for f in fixtures.glob("*.x"):
        shutil.copy(f, out / f.name)
    (out / "mixed.x").write_bytes(TEXT)
    (out / "binary32.x").write_bytes(binary(4))
    (out / "binary64.x").write_bytes(binary(8))


if __name__ == "__main__":
    main()

"""Frames of 3D programs under Wine, on every renderer type: a white unit wall on black over a 640 x 480
playfield with the camera at (0, 0, -2), lighting off, drawn by the waits; the pixels come from the frame
capture. Direct3D puts pixel centres half a pixel away from OpenGL's, so edges are compared within 1 px."""
import struct
import tempfile
import unittest
from pathlib import Path

import kwine
from renderer_types import GL_TYPES, STENCIL_TYPES, TYPES
from test_renderers import covered, read_bitmap


FIXTURES = Path(__file__).resolve().parent / "fixtures"
RED, BLUE = 255, 16711680  # colour values 0xTTBBGGRR
HEADER = """language en id=9 codepage=1252
icon black = fill 223
map field = cells 20 15
number wall = 0
number small = 0
number fail = 0

function main "Frames"
  in
    command_line
  out
    return_code
  do
"""


def source_text(text):
    """text as a literal of the program source."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def binary_pentagon():
    """fixtures/red_pentagon.x in the binary encoding (4-byte floats)."""
    out = bytearray(b"xof 0303bin 0032")

    def token(t):
        out.extend(struct.pack("<H", t))

    def name(s):
        token(1)
        out.extend(struct.pack("<I", len(s)) + s.encode())

    def ints(*values):
        token(6)
        out.extend(struct.pack(f"<I{len(values)}I", len(values), *values))

    def floats(*values):
        token(7)
        out.extend(struct.pack(f"<I{len(values)}f", len(values), *values))

    name("Mesh"), name("Pentagon"), token(10)
    ints(5)
    floats(0.0, 0.5, 0.0, 0.5, 0.1, 0.0, 0.3, -0.5, 0.0, -0.3, -0.5, 0.0, -0.5, 0.1, 0.0)
    ints(1, 5, 0, 1, 2, 3, 4)
    name("MeshMaterialList"), token(10)
    ints(1, 1, 0)
    name("Material"), token(10)
    floats(1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    token(11), token(11), token(11)
    return bytes(out)


def program_frames(case, name, renderer, body, header=HEADER, before_view=()):
    """The captured frames of a program that starts a view on the renderer with lighting off, runs the
    body (its 3D commands, lines) and waits three times; case.tmp holds its folder."""
    folder = Path(tempfile.mkdtemp(dir=case.tmp, prefix=f"{name}-{renderer}-"))
    lines = [*before_view, f"d3d_renderer {renderer}", "d3d_view", "d3d_lighton false", *body,
             "wait 0.1", "wait 0.1", "wait 0.1", "return_code (+ d3d_renderer 100 @fail)"]
    exe = kwine.build_main(folder, name, header, "\n".join(lines))
    r = kwine.run(exe, env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(folder)})
    case.assertEqual(r.code, 100 + renderer, r.stdout)
    frames = sorted(folder.glob("frame-*.bmp"))
    case.assertTrue(frames, "no frame captured")
    return frames


class FrameTest(kwine.FolderTestCase):
    def last_frame(self, name, renderer, body):
        """The last captured frame of the program (body: its 3D commands before the three waits)."""
        self.frames = program_frames(self, name, renderer, body.strip().splitlines())
        self.last_bytes = self.frames[-1].read_bytes()
        return read_bitmap(self.frames[-1])

    def assert_still(self):
        """Every frame of a still scene is the same. The frame sends every state again only in frames
        1, 2, 4, 8 ...: what one draw leaves behind for the next shows in frame 3 (the waits draw three,
        the stop presents the last again)."""
        self.assertGreaterEqual(len(self.frames), 3)
        differing = [f.name for f in self.frames if f.read_bytes() != self.last_bytes]
        self.assertEqual(differing, [], "frames unlike the last")

    def test_wall_covers_its_projection(self):
        cases = [
            ("plain", "@wall d3d_wall", (180, 459), (100, 379)),
            ("front", "d3d_view_front 0.5\n@wall d3d_wall", (250, 389), (170, 309)),
            ("parallel", "d3d_coord_mode 1\n@wall d3d_wall", (40, 599), (0, 479)),
        ]
        for renderer in TYPES:
            for name, body, xs, ys in cases:
                with self.subTest(renderer=renderer, case=name):
                    width, height, pixel = self.last_frame(name, renderer, body)
                    self.assertEqual((width, height), (640, 480))
                    got_x, got_y = covered(pixel, width, height)
                    self.assertIsNotNone(got_x)
                    self.assertLessEqual(abs(got_x[0] - xs[0]), 1, got_x)
                    self.assertLessEqual(abs(got_x[1] - xs[1]), 1, got_x)
                    self.assertLessEqual(abs(got_y[0] - ys[0]), 1, got_y)
                    self.assertLessEqual(abs(got_y[1] - ys[1]), 1, got_y)

    def test_level_of_detail_switches_at_its_distance(self):
        # The fine level is the unit wall, the coarse one half its size; both at d^2 = 4.
        for renderer in TYPES:
            for distance, xs in (("2", (250, 389)), ("2.0001", (180, 459))):
                with self.subTest(renderer=renderer, distance=distance):
                    body = f"""@small d3d_wall
d3d_scale_x 0.5
d3d_scale_y 0.5
@wall d3d_wall
d3d_lod_object @small
d3d_lod_distance {distance}"""
                    width, height, pixel = self.last_frame("lod", renderer, body)
                    got_x, _ = covered(pixel, width, height)
                    self.assertIsNotNone(got_x)
                    self.assertLessEqual(abs(got_x[0] - xs[0]), 1, got_x)
                    self.assertLessEqual(abs(got_x[1] - xs[1]), 1, got_x)

    def test_camera_under_a_deleted_group_still_sees_the_wall(self):
        body = """@small d3d_empty
d3d_link 1
@wall d3d_wall
d3d_object_delete @small"""
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                width, height, pixel = self.last_frame("orphan", renderer, body)
                got_x, got_y = covered(pixel, width, height)
                self.assertIsNotNone(got_x)
                self.assertEqual(got_x[1] - got_x[0] + 1, 280)
                self.assertEqual(got_y[1] - got_y[0] + 1, 280)


    def test_wall_morphed_towards_a_wall_twice_its_size(self):
        x_wall = ("xof 0303txt 0032\\nMesh {\\n4;\\n-1;1;0;,\\n1;1;0;,\\n-1;-1;0;,\\n1;-1;0;;\\n"
                  "2;\\n3;0,1,2;,\\n3;2,1,3;;\\n}\\n")
        body = f"""@small (d3d_text "{x_wall}")
d3d_visible false
@wall d3d_wall
d3d_morph_model @small
d3d_morph_level 2.5"""
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                width, height, pixel = self.last_frame("morph", renderer, body)
                got_x, _ = covered(pixel, width, height)
                self.assertIsNotNone(got_x)
                self.assertLessEqual(abs(got_x[0] - 110), 1, got_x)
                self.assertLessEqual(abs(got_x[1] - 529), 1, got_x)

    def test_transparent_walls_blend_farther_first(self):
        # Red at z 1 made first, blue at 0, both at alpha 128 with (source alpha, one minus source alpha).
        body = """@wall d3d_wall
d3d_trans_z 1
d3d_color 2130706687
d3d_transparent 54
@small d3d_wall
d3d_color 2147418112
d3d_transparent 54"""
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                width, height, pixel = self.last_frame("blend", renderer, body)
                r, g, b = pixel(width // 2, height // 2)
                self.assertLessEqual(abs(r - 64), 2, (r, g, b))
                self.assertLessEqual(g, 2, (r, g, b))
                self.assertLessEqual(abs(b - 128), 2, (r, g, b))

    def test_parts_of_a_split_mesh_are_not_selectable(self):
        # 1025 vertices around the origin (every octant), split at the first frame into eight parts.
        import math
        points = []
        for i in range(1025):
            t = (i + 0.5) / 1025
            phi, theta = math.acos(1 - 2 * t), i * 2.399963
            points.append((0.5 * math.sin(phi) * math.cos(theta), 0.5 * math.sin(phi) * math.sin(theta),
                           0.5 * math.cos(phi)))
        vertices = ",\\n".join(f"{x:.5f};{y:.5f};{z:.5f};" for x, y, z in points)
        faces = ",\\n".join(f"3;{i},{i + 1},{i + 2};" for i in range(1023))
        text = f"xof 0303txt 0032\\nMesh {{\\n1025;\\n{vertices};\\n1023;\\n{faces};;\\n}}\\n"
        body = f"""@wall (d3d_text "{text}")
wait 0.1
d3d_object_id (+ @wall 1)
if if_cond=(<> d3d_object_id -1)
  if_then
    @fail 10
@small d3d_empty
if if_cond=(<> @small (+ @wall 9))
  if_then
    @fail 20"""
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                self.last_frame("split", renderer, body)

    def test_stencil_shadows_halve_the_shadowed_pixels_and_leave_the_others(self):
        # A half cube before a white wall three times the view's unit, the light turned a quarter
        # to the side: the cube's shadow falls on the wall to its right. The cube is made first, so it
        # is drawn last: what it asks for must not reach its shadow.
        scene = """@small d3d_cube
d3d_scale_x 0.5
d3d_scale_y 0.5
d3d_scale_z 0.5
{states}
{shadow}
@wall d3d_wall
d3d_scale_x 3
d3d_scale_y 3
d3d_trans_z 1
d3d_object_id 2
d3d_rotate_x 0
d3d_rotate_y 0.7854"""
        cases = [("red", "d3d_color 255"), ("of the wall's material", ""),
                 ("red wireframe", "d3d_color 255\nd3d_ofill false"),
                 ("red, alpha tested", "d3d_color 255\nd3d_alpharef 0.9")]
        for renderer in STENCIL_TYPES:
            for name, states in cases:
                with self.subTest(renderer=renderer, caster=name):
                    self.assert_shadow_halves(renderer, scene.format(states=states, shadow=""),
                                              scene.format(states=states, shadow="shadow_range 10"))
        # The execute-buffer type draws no shadows: the scene as it is. (Direct3D 5, without a stencil
        # buffer, blends its shadows: test_direct3d_frames.)
        for renderer in (4,):
            with self.subTest(renderer=renderer, caster="none"):
                self.last_frame("lit", renderer, scene.format(states="", shadow=""))
                without = self.last_bytes
                self.last_frame("shadow", renderer, scene.format(states="", shadow="shadow_range 10"))
                self.assertEqual(self.last_bytes, without)

    def assert_shadow_halves(self, renderer, without, with_shadow):
        """Every pixel of the frame with the shadow is the frame's without, or half of it; the halved
        ones include a shadow on the wall right of the cube."""
        width, height, lit = self.last_frame("lit", renderer, without)
        lit_bytes = self.last_bytes
        _, _, shaded = self.last_frame("shadow", renderer, with_shadow)
        self.assert_still()
        stride = (width * 3 + 3) & ~3

        def row(data, y):
            at = 54 + (height - 1 - y) * stride
            return data[at:at + stride]
        halved, changed = [], []
        for y in (y for y in range(height) if row(lit_bytes, y) != row(self.last_bytes, y)):
            for x in range(width):
                before, after = lit(x, y), shaded(x, y)
                if before == after:
                    continue
                if all(abs(a - b / 2) <= 1 for a, b in zip(after, before)):
                    halved.append((x, y))
                else:
                    changed.append((x, y, before, after))
        self.assertEqual(changed[:5], [], "pixels neither kept nor halved")
        beside = [(x, y) for x, y in halved if x > 410 and lit(x, y) == (255, 255, 255)]
        self.assertGreater(len(beside), 2000, "the shadow on the wall")

    def test_an_unlit_red_cube_is_red_inside_its_outline(self):
        body = f"""@wall d3d_cube
d3d_color {RED}
d3d_rotate_x 0.5
d3d_rotate_y 0.6"""
        frames = {}
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                width, height, pixel = self.last_frame("cube", renderer, body)
                lit = {(x, y) for y in range(height) for x in range(width) if pixel(x, y) != (0, 0, 0)}
                inside = [p for p in lit
                          if all((p[0] + dx, p[1] + dy) in lit for dx in (-1, 0, 1) for dy in (-1, 0, 1))]
                self.assertGreater(len(inside), 20000)
                self.assertEqual({pixel(*p) for p in inside}, {(255, 0, 0)})
                self.assert_still()
                frames[renderer] = self.last_bytes
        self.assertEqual(frames[1], frames[2], "both OpenGL types give the same pixels")

    def test_a_cube_without_its_top_shows_the_background_through_it(self):
        # Turned so that its top faces the camera; the inner faces are back faces and culled.
        for renderer in TYPES:
            for upper, centre in (("true", (255, 0, 0)), ("false", (0, 0, 255))):
                with self.subTest(renderer=renderer, upper=upper):
                    body = f"""d3d_scene_color {BLUE}
d3d_upper {upper}
@wall d3d_cube
d3d_color {RED}
d3d_rotate_x -1.5708"""
                    width, height, pixel = self.last_frame("open", renderer, body)
                    self.assertEqual(pixel(width // 2, height // 2), centre)

    def test_meshes_of_x_files(self):
        # Centres of the pentagon's three triangles and a point outside it, in pixels.
        pentagon = [(395, 231), (320, 287), (245, 231)]
        outside = (446, 114)
        binary = self.tmp / "red_pentagon_binary.x"
        binary.write_bytes(binary_pentagon())
        for renderer in TYPES:
            with self.subTest(renderer=renderer, file="two meshes in a frame"):
                width, height, pixel = self.last_frame("frame", renderer, self.load_x(
                    FIXTURES / "two_meshes_in_a_frame.x"))
                self.assertEqual(pixel(320, 240), (255, 0, 0), "the first mesh, red and unlit")
                blue = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2) if pixel(x, y)[2]]
                self.assertEqual(blue[:3], [], "the second mesh of the frame is not built")
            with self.subTest(renderer=renderer, file="pentagon"):
                _, _, pixel = self.last_frame("pentagon", renderer, self.load_x(FIXTURES / "red_pentagon.x"))
                self.assertEqual([pixel(*p) for p in pentagon], [(255, 0, 0)] * 3, "all three triangles")
                self.assertEqual(pixel(*outside), (0, 0, 0))
                text = self.last_bytes
            with self.subTest(renderer=renderer, file="binary pentagon"):
                self.last_frame("binary", renderer, self.load_x(binary))
                self.assertEqual(self.last_bytes, text, "the binary file gives the text file's pixels")

    def test_vertex_colours_do_not_colour_the_next_object(self):
        # A blue square of vertex colours left of the centre is drawn first (made last), then a white
        # wall right of it with the same material.
        square = ("xof 0303txt 0032\\nMesh {\\n4;\\n-0.9;0.3;0;,\\n-0.3;0.3;0;,\\n-0.9;-0.3;0;,\\n-0.3;-0.3;0;;\\n"
                  "2;\\n3;0,1,2;,\\n3;2,1,3;;\\nMeshVertexColors {\\n4;\\n0;0;0;1;1;;,\\n1;0;0;1;1;;,\\n"
                  "2;0;0;1;1;;,\\n3;0;0;1;1;;;\\n}\\n}\\n")
        body = f"""@wall d3d_wall
d3d_scale_x 0.5
d3d_scale_y 0.5
d3d_trans_x 0.6
@small (d3d_text "{square}")"""
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                _, _, pixel = self.last_frame("colours", renderer, body)
                self.assertEqual((pixel(150, 240), pixel(488, 240)), ((0, 0, 255), (255, 255, 255)))
                self.assert_still()

    def test_scene_colour_minus_two_keeps_a_deleted_cube(self):
        body = f"""@wall d3d_cube
d3d_color {RED}
wait 0.1
d3d_object_delete @wall
d3d_scene_color -2"""
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                width, height, pixel = self.last_frame("keep", renderer, body)
                self.assertEqual(pixel(width // 2, height // 2), (255, 0, 0))

    def test_opengl_reports_one_texture_stage_and_its_fixed_texture_memory(self):
        body = """if if_cond=(<> d3d_stage 1)
  if_then
    @fail 10
if if_cond=(<> d3d_memory 4194304)
  if_then
    @fail 20"""
        for renderer in GL_TYPES:
            with self.subTest(renderer=renderer):
                self.last_frame("gl", renderer, body)

    @staticmethod
    def load_x(path):
        return f"@wall (d3d_file {source_text(kwine.windows_path(path))})"


if __name__ == "__main__":
    unittest.main()

"""Frames of 3D programs under Wine, on each OpenGL renderer type: a white unit wall on black over a
640 x 480 playfield with the camera at (0, 0, -2), lighting off, drawn by the waits; the pixels come from
the frame capture."""
import tempfile
import unittest
from pathlib import Path

import kwine
from test_renderers import covered, read_bitmap


GL_TYPES = (1, 2)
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


class FrameTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kuvix-test-")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def last_frame(self, name, renderer, body):
        """The last captured frame of the program (body: its 3D commands before the waits)."""
        folder = Path(tempfile.mkdtemp(dir=self.tmp.name, prefix=f"{name}-{renderer}-"))
        lines = [f"d3d_renderer {renderer}", "d3d_view", "d3d_lighton false", *body.strip().splitlines(),
                 "wait 0.1", "wait 0.1", "return_code (+ d3d_renderer 100 @fail)"]
        exe = kwine.build_main(folder, name, HEADER, "\n".join(lines))
        r = kwine.run(exe, env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(folder)})
        self.assertEqual(r.code, 100 + renderer, r.stdout)
        frames = sorted(folder.glob("frame-*.bmp"))
        self.assertTrue(frames, "no frame captured")
        return read_bitmap(frames[-1])

    def test_wall_covers_its_projection(self):
        cases = [
            ("plain", "@wall d3d_wall", (180, 459), (100, 379)),
            ("front", "d3d_view_front 0.5\n@wall d3d_wall", (250, 389), (170, 309)),
            ("parallel", "d3d_coord_mode 1\n@wall d3d_wall", (40, 599), (0, 479)),
        ]
        for renderer in GL_TYPES:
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
        for renderer in GL_TYPES:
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
        for renderer in GL_TYPES:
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
        for renderer in GL_TYPES:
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
        for renderer in GL_TYPES:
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
        for renderer in GL_TYPES:
            with self.subTest(renderer=renderer):
                self.last_frame("split", renderer, body)


if __name__ == "__main__":
    unittest.main()

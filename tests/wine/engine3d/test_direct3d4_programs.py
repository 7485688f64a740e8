"""3D programs on the execute-buffer renderer (type 4) under Wine: what the frame renderer hands it reaches
the device through execute-buffer states and vertices. A unit wall at the origin, the camera at z -2, on
black over a 640 x 480 playfield; the pixels come from the frame capture."""
import tempfile
import unittest
from pathlib import Path

import kwine
import test_frames
from test_renderers import read_bitmap

RED, GREEN, BLUE = 255, 65280, 16711680


class Direct3D4Programs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kuvix-test-")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def centre(self, name, before_view, body):
        """The centre pixel of the last frame of a program on type 4."""
        folder = Path(tempfile.mkdtemp(dir=self.tmp.name, prefix=f"{name}-"))
        lines = [*before_view, "d3d_renderer 4", "d3d_view", *body, "wait 0.1", "wait 0.1",
                 "return_code (+ d3d_renderer 100 @fail)"]
        exe = kwine.build_main(folder, name, test_frames.HEADER, "\n".join(lines))
        r = kwine.run(exe, env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(folder)})
        self.assertEqual(r.code, 104, r.stdout)
        frames = sorted(folder.glob("frame-*.bmp"))
        self.assertTrue(frames, "no frame captured")
        width, height, pixel = read_bitmap(frames[-1])
        return pixel(width // 2, height // 2)

    def test_lighting_off_draws_the_objects_colour(self):
        self.assertEqual(self.centre("unlit", [], ["d3d_lighton false", "@wall d3d_wall", f"d3d_color {RED}"]),
                         (255, 0, 0))

    def test_transparent_walls_blend_farther_first(self):
        # Red at z 1 made first, blue at 0, both at alpha 128 with (source alpha, one minus source alpha).
        body = ["d3d_lighton false", "@wall d3d_wall", "d3d_trans_z 1", "d3d_color 2130706687",
                "d3d_transparent 54", "@small d3d_wall", "d3d_color 2147418112", "d3d_transparent 54"]
        r, g, b = self.centre("blend", [], body)
        self.assertLessEqual(abs(r - 64), 2, (r, g, b))
        self.assertLessEqual(g, 2, (r, g, b))
        self.assertLessEqual(abs(b - 128), 2, (r, g, b))

    def test_fog_covers_a_wall_beyond_its_end_as_table_and_as_vertex_fog(self):
        # Linear fog ending at 1 in front of a wall 2 away: only the fog colour is left.
        for mode, what in (("0", "table"), ("4", "vertex")):
            with self.subTest(fog=what):
                before = [f"d3d_fog_color {GREEN}", f"d3d_fog_mode {mode}", "d3d_fog_start 0", "d3d_fog_end 1"]
                body = ["d3d_lighton false", "@wall d3d_wall", f"d3d_color {RED}"]
                self.assertEqual(self.centre(f"fog-{what}", before, body), (0, 255, 0))


if __name__ == "__main__":
    unittest.main()

"""3D programs on the execute-buffer renderer (type 4) under Wine: what the frame renderer hands it reaches
the device through execute-buffer states and vertices. The camera at z -2 looks at the origin, on black
over a 640 x 480 playfield; the pixels come from the frame capture."""
import tempfile
import unittest
from pathlib import Path

import kwine
import test_frames
from test_renderers import read_bitmap

RED, GREEN = 255, 65280
HEADER = test_frames.HEADER.replace("number wall = 0\n", "picture pic = fill 64 32 12\nnumber wall = 0\n")


class Direct3D4Programs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kuvix-test-")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def last_frame(self, name, body, renderer=4, before_view=()):
        """The last captured frame of a program: (width, height, pixel(x, y), the file's bytes)."""
        folder = Path(tempfile.mkdtemp(dir=self.tmp.name, prefix=f"{name}-{renderer}-"))
        lines = [*before_view, f"d3d_renderer {renderer}", "d3d_view", *body, "wait 0.1", "wait 0.1",
                 "return_code (+ d3d_renderer 100 @fail)"]
        exe = kwine.build_main(folder, name, HEADER, "\n".join(lines))
        r = kwine.run(exe, env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(folder)})
        self.assertEqual(r.code, 100 + renderer, r.stdout)
        frames = sorted(folder.glob("frame-*.bmp"))
        self.assertTrue(frames, "no frame captured")
        return (*read_bitmap(frames[-1]), frames[-1].read_bytes())

    def centre(self, name, body, before_view=()):
        width, height, pixel, _ = self.last_frame(name, body, before_view=before_view)
        return pixel(width // 2, height // 2)

    def test_lighting_off_draws_the_objects_colour(self):
        self.assertEqual(self.centre("unlit", ["d3d_lighton false", "@wall d3d_wall", f"d3d_color {RED}"]),
                         (255, 0, 0))

    def test_transparent_walls_blend_farther_first(self):
        # Red at z 1 made first, blue at 0, both at alpha 128 with (source alpha, one minus source alpha).
        body = ["d3d_lighton false", "@wall d3d_wall", "d3d_trans_z 1", "d3d_color 2130706687",
                "d3d_transparent 54", "@small d3d_wall", "d3d_color 2147418112", "d3d_transparent 54"]
        r, g, b = self.centre("blend", body)
        self.assertLessEqual(abs(r - 64), 2, (r, g, b))
        self.assertLessEqual(g, 2, (r, g, b))
        self.assertLessEqual(abs(b - 128), 2, (r, g, b))

    def test_fog_covers_a_wall_beyond_its_end_as_table_and_as_vertex_fog(self):
        # Linear fog ending at 1 in front of a wall 2 away: only the fog colour is left.
        for mode, what in (("0", "table"), ("4", "vertex")):
            with self.subTest(fog=what):
                before = [f"d3d_fog_color {GREEN}", f"d3d_fog_mode {mode}", "d3d_fog_start 0", "d3d_fog_end 1"]
                body = ["d3d_lighton false", "@wall d3d_wall", f"d3d_color {RED}"]
                self.assertEqual(self.centre(f"fog-{what}", body, before), (0, 255, 0))

    def test_pictures_and_a_lit_sphere_look_as_on_direct3d_8(self):
        # Overlay and background take the screen quad's and the copied vertices' way, the sphere the
        # device's lighting of a light from the frame's light pass (rounded apart by at most one).
        cases = [("overlay", ["@wall (d3d_picture @pic)", "d3d_trans_x 0.25"], 0),
                 ("background", ["d3d_scene_picture @pic"], 0),
                 ("lit", ["@small d3d_light", "d3d_light_type 3", "d3d_rotate_x 0.6", "@wall d3d_sphere",
                          f"d3d_color {RED}"], 1)]
        for name, body, tolerance in cases:
            with self.subTest(case=name):
                width, height, mine, data = self.last_frame(name, body, 4)
                _, _, reference, reference_data = self.last_frame(name, body, 8)
                self.assertTrue(any(mine(x, height // 2) != (0, 0, 0) for x in range(width)), "nothing drawn")
                if tolerance == 0:
                    self.assertEqual(data, reference_data)
                    continue
                worst = max(abs(a - b) for y in range(0, height, 2) for x in range(0, width, 2)
                            for a, b in zip(mine(x, y), reference(x, y)))
                self.assertLessEqual(worst, tolerance)


if __name__ == "__main__":
    unittest.main()

"""Shadow volumes on the Direct3D 6 and 5 renderers: a small cube casts its shadow onto a large white wall
behind it (lighting off, the default light); type 6 darkens through its stencil buffer and the overlay,
type 5 has no stencil and blends the volume's own grey."""
import tempfile
import unittest
from pathlib import Path

import kwine
from test_frames import HEADER
from test_renderers import read_bitmap

# The shadowed wall's grey: the overlay halves it; without a stencil the volume's alpha 2/3 darkens it.
SHADOW_GREY = {6: 128, 5: 170}
SCENE = """@wall d3d_wall
d3d_scale_x 4
d3d_scale_y 4
d3d_trans_z 0.6
@small d3d_cube
d3d_trans_x -0.4
d3d_trans_y 0.4
d3d_scale_x 0.5
d3d_scale_y 0.5
d3d_scale_z 0.5
shadow_range {range}"""


class Direct3DShadowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kuvix-test-")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def shaded(self, renderer, shadow_range):
        """The pixels of the last frame that are neither white nor black, and a pixel lookup."""
        folder = Path(tempfile.mkdtemp(dir=self.tmp.name, prefix=f"shadow-{renderer}-"))
        lines = [f"d3d_renderer {renderer}", "d3d_view", "d3d_lighton false",
                 *SCENE.format(range=shadow_range).splitlines(),
                 "wait 0.1", "wait 0.1", "return_code (+ d3d_renderer 100 @fail)"]
        exe = kwine.build_main(folder, "shadow", HEADER, "\n".join(lines))
        r = kwine.run(exe, env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(folder)})
        self.assertEqual(r.code, 100 + renderer, r.stdout)
        frames = sorted(folder.glob("frame-*.bmp"))
        self.assertTrue(frames, "no frame captured")
        width, height, pixel = read_bitmap(frames[-1])
        shaded = {(x, y): pixel(x, y) for x in range(width) for y in range(height)
                  if pixel(x, y) not in ((255, 255, 255), (0, 0, 0))}
        return shaded, pixel

    def test_the_cube_shadows_the_wall_behind_it_alike_with_and_without_stencil(self):
        areas = {}
        for renderer, grey in SHADOW_GREY.items():
            with self.subTest(renderer=renderer):
                shaded, pixel = self.shaded(renderer, 5)
                self.assertEqual(set(shaded.values()), {(grey, grey, grey)})
                self.assertGreater(len(shaded), 20000)
                self.assertEqual(pixel(350, 320), (grey, grey, grey), "below and right of the cube")
                self.assertEqual(pixel(520, 100), (255, 255, 255), "the lit wall")
                areas[renderer] = set(shaded)
        self.assertEqual(areas[6], areas[5], "the same volume")

    def test_no_shadow_without_a_shadow_range(self):
        for renderer in SHADOW_GREY:
            with self.subTest(renderer=renderer):
                shaded, _ = self.shaded(renderer, 0)
                self.assertEqual(shaded, {})


if __name__ == "__main__":
    unittest.main()

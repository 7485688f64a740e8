"""Frames of 3D programs on the Direct3D 6 and 5 renderers (lighting off, the default light): the scene
picture behind a wall, and a small cube casting its shadow onto a large white wall behind it. Type 6
darkens through its stencil buffer and the overlay; type 5 has no stencil and blends the volume's own
grey."""
import tempfile
import unittest
from pathlib import Path

import kwine
from test_frames import HEADER
from test_renderers import read_bitmap

# The shadowed wall's grey: the overlay halves it; without a stencil the volume's alpha 2/3 darkens it.
SHADOW_GREY = {6: 128, 5: 170}
# A picture of one palette colour (index 35) behind the wall.
PICTURE_HEADER = HEADER.replace("icon black = fill 223\n", "icon black = fill 223\npicture back = fill 8 8 35\n")
PICTURE_SCENE = "d3d_scene_picture @back\n@wall d3d_wall"
SHADOW_SCENE = """@wall d3d_wall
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


def quantised_565(colour):
    """The colour as a 5-6-5 texel shows it: each channel's top bits widened again by repeating them."""
    def widen(v, bits):
        top = v >> (8 - bits)
        return (top << (8 - bits)) | (top >> (2 * bits - 8))
    return widen(colour[0], 5), widen(colour[1], 6), widen(colour[2], 5)


class Direct3DFrameTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="kuvix-test-")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def last_frame(self, renderer, body, header=HEADER):
        """A pixel lookup of the program's last captured frame (body: its 3D commands before the waits)."""
        folder = Path(tempfile.mkdtemp(dir=self.tmp.name, prefix=f"frame-{renderer}-"))
        lines = [f"d3d_renderer {renderer}", "d3d_view", "d3d_lighton false", *body.splitlines(),
                 "wait 0.1", "wait 0.1", "return_code (+ d3d_renderer 100 @fail)"]
        exe = kwine.build_main(folder, "frame", header, "\n".join(lines))
        r = kwine.run(exe, env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(folder)})
        self.assertEqual(r.code, 100 + renderer, r.stdout)
        frames = sorted(folder.glob("frame-*.bmp"))
        self.assertTrue(frames, "no frame captured")
        return read_bitmap(frames[-1])

    def shaded(self, renderer, shadow_range):
        """The pixels of the shadow scene's last frame that are neither white nor black, and a pixel lookup."""
        width, height, pixel = self.last_frame(renderer, SHADOW_SCENE.format(range=shadow_range))
        shaded = {(x, y): pixel(x, y) for x in range(width) for y in range(height)
                  if pixel(x, y) not in ((255, 255, 255), (0, 0, 0))}
        return shaded, pixel

    def test_the_scene_picture_fills_the_view_behind_the_wall(self):
        # OpenGL uploads the picture's own colour; these types choose 5-6-5 for an opaque picture.
        _, _, gl_pixel = self.last_frame(1, PICTURE_SCENE, PICTURE_HEADER)
        colour = gl_pixel(20, 20)
        self.assertNotEqual(colour, (0, 0, 0))
        for renderer in (6, 5):
            with self.subTest(renderer=renderer):
                _, _, pixel = self.last_frame(renderer, PICTURE_SCENE, PICTURE_HEADER)
                for x, y in ((20, 20), (620, 460), (100, 400)):
                    self.assertEqual(pixel(x, y), quantised_565(colour), (x, y))
                self.assertEqual(pixel(320, 240), (255, 255, 255), "the wall in front")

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

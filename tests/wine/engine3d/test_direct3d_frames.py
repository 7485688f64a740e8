"""Frames of 3D programs on the older Direct3D renderers (lighting off unless a case turns it on): the
scene picture behind a wall on types 6 and 5, a small cube casting its shadow onto a large white wall
behind it (type 6 darkens through its stencil buffer and the overlay; type 5 has no stencil and blends
the volume's own grey), and what the execute-buffer type 4 makes of fog, pictures and lighting."""
import unittest

import kwine

from test_frames import HEADER, program_frames
from test_renderers import read_bitmap

RED, GREEN = 255, 65280
# The shadowed wall's grey: the overlay halves it; without a stencil the volume's alpha 2/3 darkens it.
SHADOW_GREY = {6: 128, 5: 170}
# A picture of one palette colour (index 35) behind the wall; a picture of 64 x 32 for type 4's cases.
PICTURE_HEADER = HEADER.replace("icon black = fill 223\n",
                                "icon black = fill 223\npicture back = fill 8 8 35\npicture pic = fill 64 32 12\n")
PICTURE_SCENE = ["d3d_scene_picture @back", "@wall d3d_wall"]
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


class Direct3DFrameTest(kwine.FolderTestCase):
    def last_frame(self, name, renderer, body, before_view=()):
        """The program's last captured frame: (width, height, pixel(x, y), the file's bytes)."""
        frames = program_frames(self, name, renderer, body, PICTURE_HEADER, before_view)
        return (*read_bitmap(frames[-1]), frames[-1].read_bytes())

    def centre(self, name, body, before_view=()):
        width, height, pixel, _ = self.last_frame(name, 4, body, before_view)
        return pixel(width // 2, height // 2)

    def shaded(self, renderer, shadow_range):
        """The pixels of the shadow scene's last frame that are neither white nor black, and a pixel lookup."""
        width, height, pixel, _ = self.last_frame("shadow", renderer,
                                                  SHADOW_SCENE.format(range=shadow_range).splitlines())
        shaded = {(x, y): pixel(x, y) for x in range(width) for y in range(height)
                  if pixel(x, y) not in ((255, 255, 255), (0, 0, 0))}
        return shaded, pixel

    def test_the_scene_picture_fills_the_view_behind_the_wall(self):
        # OpenGL uploads the picture's own colour; these types choose 5-6-5 for an opaque picture.
        _, _, gl_pixel, _ = self.last_frame("picture", 1, PICTURE_SCENE)
        colour = gl_pixel(20, 20)
        self.assertNotEqual(colour, (0, 0, 0))
        for renderer in (6, 5):
            with self.subTest(renderer=renderer):
                _, _, pixel, _ = self.last_frame("picture", renderer, PICTURE_SCENE)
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

    def test_fog_covers_a_wall_beyond_its_end_as_table_and_as_vertex_fog(self):
        # Linear fog ending at 1 in front of a wall 2 away: only the fog colour is left.
        for mode, what in (("0", "table"), ("4", "vertex")):
            with self.subTest(fog=what):
                before = [f"d3d_fog_color {GREEN}", f"d3d_fog_mode {mode}", "d3d_fog_start 0", "d3d_fog_end 1"]
                body = ["@wall d3d_wall", f"d3d_color {RED}"]
                self.assertEqual(self.centre(f"fog-{what}", body, before), (0, 255, 0))

    def test_pictures_and_a_lit_sphere_look_as_on_direct3d_8(self):
        # Overlay and background take the screen quad's and the copied vertices' way, the sphere the
        # device's lighting of a light from the frame's light pass (rounded apart by at most one).
        cases = [("overlay", ["@wall (d3d_picture @pic)", "d3d_trans_x 0.25"], 0),
                 ("background", ["d3d_scene_picture @pic"], 0),
                 ("lit", ["d3d_lighton true", "@small d3d_light", "d3d_light_type 3", "d3d_rotate_x 0.6",
                          "@wall d3d_sphere", f"d3d_color {RED}"], 1)]
        for name, body, tolerance in cases:
            with self.subTest(case=name):
                width, height, mine, data = self.last_frame(name, 4, body)
                _, _, reference, reference_data = self.last_frame(name, 8, body)
                self.assertTrue(any(mine(x, height // 2) != (0, 0, 0) for x in range(width)), "nothing drawn")
                if tolerance == 0:
                    self.assertEqual(data, reference_data)
                    continue
                worst = max(abs(a - b) for y in range(0, height, 2) for x in range(0, width, 2)
                            for a, b in zip(mine(x, y), reference(x, y)))
                self.assertLessEqual(worst, tolerance)


if __name__ == "__main__":
    unittest.main()

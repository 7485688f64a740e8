"""The renderers on Wine's graphics libraries, through tests/win32/renderers/renderer_check.cpp: each type
draws a white unit wall on black over a 640 x 480 playfield; the pixels come from the frame capture."""
import re
import struct
import tempfile
import unittest
from pathlib import Path

import kwine
from renderer_types import D3D_TYPES, GL_TYPES, OLDER_D3D_TYPES, STENCIL_TYPES, TYPES


CHECK = kwine.WIN32_BIN / "kuvix_renderer_check.exe"
# The wall's pixels for the projection m0 1.75, m5 2.333 with the camera at z -2.
WALL_X = (180, 459)
WALL_Y = (100, 379)


def read_bitmap(path):
    """(width, height, pixel(x, y) -> (r, g, b)) of a 24-bit bitmap, y from the top row."""
    data = path.read_bytes()
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3

    def pixel(x, y):
        at = 54 + (height - 1 - y) * stride + x * 3
        return data[at + 2], data[at + 1], data[at]
    return width, height, pixel


def covered(pixel, width, height):
    """The columns and rows that are not black along the centre row and column."""
    xs = [x for x in range(width) if pixel(x, height // 2) != (0, 0, 0)]
    ys = [y for y in range(height) if pixel(width // 2, y) != (0, 0, 0)]
    return (xs[0], xs[-1]) if xs else None, (ys[0], ys[-1]) if ys else None


class Run:
    def __init__(self, case, renderer, variant, mode, *extra):
        self.dir = Path(tempfile.mkdtemp(dir=case.tmp, prefix=f"{renderer}-{variant}-{mode}-"))
        r = kwine.run(CHECK, [str(renderer), str(variant), mode, *extra],
                      env={"KUVIX_FRAME_CAPTURE": kwine.windows_path(self.dir)})
        case.assertEqual(r.code, 0, r.stdout)
        self.stdout = r.stdout

    def value(self, key):
        m = re.search(rf"^{key} (.*)$", self.stdout, re.M)
        return m.group(1) if m else None

    def frame(self, n):
        return read_bitmap(self.dir / f"frame-{n:05d}.bmp")

    def frame_bytes(self, n):
        return (self.dir / f"frame-{n:05d}.bmp").read_bytes()


class RendererTest(kwine.FolderTestCase):
    def assert_wall(self, run, n=1):
        width, height, pixel = run.frame(n)
        self.assertEqual((width, height), (640, 480))
        xs, ys = covered(pixel, width, height)
        # Direct3D puts pixel centres half a pixel away from OpenGL's: edges within 1 px.
        for got, want in zip(xs + ys, WALL_X + WALL_Y):
            self.assertLessEqual(abs(got - want), 1, (xs, ys))
        self.assertEqual(pixel(320, 240), (255, 255, 255))
        self.assertEqual(pixel(10, 10), (0, 0, 0))

    def test_each_type_draws_the_wall_and_leaves_the_control_word_at_0x37f(self):
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                run = Run(self, renderer, 0, "wall")
                self.assertEqual(run.value("view"), f"{renderer} 1")
                self.assert_wall(run)
                self.assertEqual(run.value("fpu"), "0", "control words other than 0x37f after renderer calls")
                self.assertEqual(float(run.value("precision")), 9.313225746154785e-10)
                stencil = "stencil 8 mask 255" if renderer in STENCIL_TYPES else "stencil 0 mask 0"
                self.assertIn(stencil, run.value("caps"))
                if renderer in GL_TYPES:
                    self.assertEqual(run.value("memory"), "4194304")
                    self.assertIn("stages 1", run.value("caps"))

    def test_both_gl_types_give_identical_pixels(self):
        self.assertEqual(Run(self, 1, 0, "wall").frame_bytes(1), Run(self, 2, 0, "wall").frame_bytes(1))

    def test_the_automatic_choice_takes_the_first_type_that_starts(self):
        self.assertEqual(Run(self, 0, 0, "wall").value("view"), "8 1")

    def test_direct3d_7_runs_on_each_device_wine_offers(self):
        for variant in (1, 2, 4):
            with self.subTest(variant=variant):
                run = Run(self, 7, variant, "wall")
                self.assertEqual(run.value("view"), f"7 {variant}")
                self.assert_wall(run)

    def test_the_older_direct3d_types_run_on_the_devices_wine_offers_and_refuse_the_others(self):
        # Wine makes HAL and RGB devices for the interfaces of types 6, 5 and 4 and no other.
        for renderer in OLDER_D3D_TYPES:
            for variant in (1, 4):
                with self.subTest(renderer=renderer, variant=variant):
                    run = Run(self, renderer, variant, "wall")
                    self.assertEqual(run.value("view"), f"{renderer} {variant}")
                    self.assert_wall(run)
                    # Software devices texture from system memory, hardware ones from managed memory.
                    self.assert_texture_upright(Run(self, renderer, variant, "texture"))
            for variant in (2, 3, 5, 6):
                with self.subTest(renderer=renderer, variant=variant):
                    self.assertEqual(Run(self, renderer, variant, "wall").value("view"), "0 0")

    def test_direct3d_lights_the_wall_until_the_light_goes_off_and_releases_device_objects_at_the_stop(self):
        # Types 6, 5 and 4 keep materials and lights as objects of the device and take a light out of
        # the viewport to switch it off; types 7 and 8 load them as states.
        for renderer in D3D_TYPES:
            with self.subTest(renderer=renderer):
                run = Run(self, renderer, 0, "lit")
                for n, grey in ((1, 128), (2, 0), (3, 128)):
                    _, _, pixel = run.frame(n)
                    for x, y in ((320, 240), (200, 120), (440, 360)):
                        self.assertTrue(all(abs(c - grey) <= 2 for c in pixel(x, y)), (n, x, y, pixel(x, y)))
                if renderer in OLDER_D3D_TYPES:
                    self.assertEqual(run.value("objects held"), "1 1")
                    self.assertEqual(run.value("objects released"), "0 0")

    def test_the_execute_buffer_type_draws_the_shadow_overlay_over_the_view(self):
        _, _, pixel = Run(self, 4, 0, "overlay").frame(1)
        self.assertEqual(pixel(320, 240), (128, 128, 128), "the wall halved")
        self.assertEqual(pixel(10, 10), (0, 0, 0))

    def test_a_variant_a_type_does_not_know_leaves_the_view_off(self):
        for renderer in (1, 2, 8):
            with self.subTest(renderer=renderer):
                run = Run(self, renderer, 2, "wall")
                self.assertEqual(run.value("started"), "0")
                self.assertEqual(run.value("view"), "0 0")
        self.assertEqual(Run(self, 0, 2, "wall").value("view"), "7 2", "type 8 refuses variant 2, type 7 takes it")

    def test_a_view_of_width_zero_stops_and_a_restart_gives_identical_pixels(self):
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                run = Run(self, renderer, 0, "restart")
                self.assertEqual(run.value("stopped"), "1")
                self.assertEqual(run.value("restarted"), "1")
                frames = sorted(run.dir.glob("frame-*.bmp"))
                # frame 1 drawn, 2 presented by the stop, 3 drawn after the restart
                self.assertEqual(run.frame_bytes(1), run.frame_bytes(3), [f.name for f in frames])

    def test_scene_colours_minus_one_and_minus_two_keep_the_old_pixels(self):
        # The second frame draws nothing: only a colour clear can take the wall away.
        for renderer in TYPES:
            for colour in ("-1", "-2"):
                with self.subTest(renderer=renderer, colour=colour):
                    run = Run(self, renderer, 0, "keep", colour)
                    self.assertEqual(run.frame_bytes(2), run.frame_bytes(1))
            # Colour values hold red in the low byte.
            for colour, seen in (("0", (0, 0, 0)), ("255", (255, 0, 0)), ("16711680", (0, 0, 255))):
                with self.subTest(renderer=renderer, colour=colour):
                    _, _, pixel = Run(self, renderer, 0, "keep", colour).frame(2)
                    self.assertEqual(pixel(320, 240), seen)

    def assert_texture_upright(self, run):
        _, _, pixel = run.frame(1)
        corners = {"top left": pixel(250, 170), "top right": pixel(390, 170),
                   "bottom left": pixel(250, 310), "bottom right": pixel(390, 310)}
        dominant = {k: max(range(3), key=lambda i: v[i]) if min(v) < 200 else "white"
                    for k, v in corners.items()}
        self.assertEqual(dominant, {"top left": 0, "top right": 1, "bottom left": 2,
                                    "bottom right": "white"}, corners)

    def test_a_texture_shows_its_top_row_at_the_top(self):
        for renderer in TYPES:
            with self.subTest(renderer=renderer):
                self.assert_texture_upright(Run(self, renderer, 0, "texture"))

    def test_direct3d_textures_quantise_by_their_format(self):
        def quantised(colour, bits):
            """Each channel cut to its top bits and widened again by repeating them."""
            out = []
            for v, b in zip(colour, bits):
                top, wide, shift = v >> (8 - b), 0, 8
                while shift > 0:
                    shift -= b
                    wide |= top << shift if shift >= 0 else top >> -shift
                out.append(wide)
            return tuple(out)
        cases = [("0", "1", (5, 6, 5), "opaque: 5-6-5"), ("1", "1", (4, 4, 4), "transparent: 4-4-4-4"),
                 ("1", "2", (8, 8, 8), "transparent, smoothed: 8 bits")]
        for renderer in D3D_TYPES:
            for transparent, smoothing, bits, what in cases:
                with self.subTest(renderer=renderer, case=what):
                    run = Run(self, renderer, 0, "quantise", transparent, smoothing)
                    colour = tuple(int(v) for v in run.value("colour").split())
                    _, _, pixel = run.frame(1)
                    self.assertEqual(pixel(220, 140), quantised(colour, bits), colour)
                    if transparent == "1":
                        self.assertEqual(pixel(420, 340), (0, 0, 0), "the transparent quarter")
        for renderer in GL_TYPES:
            run = Run(self, renderer, 0, "quantise", "1", "1")
            colour = tuple(int(v) for v in run.value("colour").split())
            self.assertEqual(run.frame(1)[2](220, 140), colour, "OpenGL uploads 8 bits a channel")

    def test_the_gl_window_covers_the_view_and_hides_after_the_stop(self):
        run = Run(self, 1, 0, "window")
        self.assertEqual(run.value("window running"), "0 0 640 480 visible 1")
        self.assertEqual(run.value("window stopped"), "32 32 32 32 visible 0")


if __name__ == "__main__":
    unittest.main()

"""The two SDL 1.2 libraries side by side, in one run: q47-render draws the same RGB pixels on classic SDL
and on sdl12-compat, and the running program composes the same screen on both but under the panel, whose
blend is each library's own arithmetic and may differ there by a bounded amount; q47-render's --panel on
draws each library's screen as it is, panel and all."""

import os
import shutil
import subprocess
import tempfile
import unittest

import sdl_library
from q47harness import BUILD_DIR, DATA_DIR, PATIENCE, RunFolder, Xvfb, finish, program_env
from test_q47_render import RENDER, read_bmp

LIBRARIES = (sdl_library.CLASSIC, sdl_library.COMPAT)
SEEDS = ("12345", "4294967295")
SIZES = ("320x240", "1x1", "33x7", "640x480")
# (first frame counter, how many frames): negative counters across a row boundary (a row every 16 frames),
# a counter far into the map, and the wrap from the largest counter to the smallest.
FRAME_RUNS = (("-17", 2), ("4000", 1), ("2147483647", 2))

# The still test program: the map of this seed, at this frame counter, composed on every pass.
STILL_PROGRAM = os.path.join(BUILD_DIR, "src", "q47-still")
STILL_SEED, STILL_FRAME = "12345", "4000"
SCREEN = (320, 240)
PANEL = (16, 136, 304, 224)
# The largest difference of one colour channel under the panel between the two libraries' screens.
# Measured on this view, with the loop's run-length copy of the panel converted by SDL_DisplayFormatAlpha:
# 1, on 111 of the 25,344 pixels under the panel (blending the unconverted panel gave 2, on 97 % of them).
PANEL_BLEND_BOUND = 1


class RenderOnBothLibraries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="q47-libraries-")
        cls.env = {library: sdl_library.environment(library=library) for library in LIBRARIES}
        for library in LIBRARIES:
            sdl_library.check_executable(RENDER, cls.env[library], library)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def frames(self, library, seed, size, first, count):
        """The frames q47-render writes on the library, as lists of RGB rows."""
        out = os.path.join(self.scratch, library + ".bmp")
        result = subprocess.run([RENDER, "--seed", seed, "--size", size, "--frame", first, "--count", str(count),
                                 "--data", DATA_DIR,
                                 "--out", out], env=self.env[library], capture_output=True, timeout=300)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""), library)
        pictures = []
        for number in range(count):
            name = os.path.join(self.scratch, f"{library}-{number:04d}.bmp")
            pictures.append(read_bmp(name))
            os.remove(name)
        return pictures

    def test_q47_render_gives_the_same_rgb_pixels_on_both_libraries(self):
        for seed in SEEDS:
            for size in SIZES:
                for first, count in FRAME_RUNS:
                    with self.subTest(seed=seed, size=size, frame=first, count=count):
                        classic, compat = (self.frames(library, seed, size, first, count) for library in LIBRARIES)
                        self.assertEqual(len(classic), count)
                        self.assertEqual("%dx%d" % classic[0][:2], size)
                        for number, (a, b) in enumerate(zip(classic, compat)):
                            self.assertEqual(a[:2], b[:2])
                            self.assertTrue(a[2] == b[2], f"frame {number} of the run differs")


def screen_on(library):
    """The still program's window on the library: its pixels after a second, and its end."""
    xvfb = Xvfb()
    folder = None
    try:
        folder = RunFolder()
        env = program_env(sdl_library.environment(xvfb.env(), library))
        process = subprocess.Popen([STILL_PROGRAM], cwd=folder.path, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            window = xvfb.find_window(process=process, library=library)
            if window is None:
                raise AssertionError(f"no window on {library}: {finish(process)}")
            # Every frame is the same one: once the window holds still, it shows that frame.
            picture = xvfb.steady_screenshot(window)
            xvfb.request_close(window)
            return picture, finish(process, PATIENCE)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        xvfb.close()
        if folder is not None:
            folder.close()


def render_still(scratch, library, *options):
    """q47-render's picture of the still program's frame on the library, as a BMP read into RGB rows."""
    out = os.path.join(scratch, f"{library}.bmp")
    subprocess.run([RENDER, "--seed", STILL_SEED, "--frame", STILL_FRAME, *options, "--out", out, "--data", DATA_DIR],
                   env=sdl_library.environment(library=library), check=True, timeout=300)
    return read_bmp(out)


def inside(box, x, y):
    left, top, right, bottom = box
    return left <= x < right and top <= y < bottom


class ComposedScreenOnBothLibraries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screens, cls.ends = {}, {}
        for library in LIBRARIES:
            cls.screens[library], cls.ends[library] = screen_on(library)
        scratch = tempfile.mkdtemp(prefix="q47-still-")
        try:
            cls.view = render_still(scratch, sdl_library.CLASSIC)
            cls.panelled = {library: render_still(scratch, library, "--panel", "on") for library in LIBRARIES}
        finally:
            shutil.rmtree(scratch)

    def test_both_end_cleanly_on_the_close_request(self):
        for library in LIBRARIES:
            with self.subTest(library=library):
                self.assertEqual(self.ends[library], (0, b"", b""))

    def test_outside_the_panel_both_screens_are_q47_renders_frame_pixel_for_pixel(self):
        width, height, rows = self.view
        self.assertEqual((width, height), SCREEN)
        for library in LIBRARIES:
            with self.subTest(library=library):
                screen = self.screens[library]
                self.assertEqual(screen.size, SCREEN)
                wrong = [(x, y) for y in range(height) for x in range(width)
                         if not inside(PANEL, x, y) and screen.getpixel((x, y)) != rows[y][x]]
                self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels differ from q47-render's frame")

    def test_with_the_panel_q47_render_draws_each_librarys_screen_pixel_for_pixel(self):
        for library in LIBRARIES:
            with self.subTest(library=library):
                width, height, rows = self.panelled[library]
                screen = self.screens[library]
                self.assertEqual((width, height), screen.size)
                wrong = [(x, y) for y in range(height) for x in range(width) if screen.getpixel((x, y)) != rows[y][x]]
                self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels differ from the window")

    def test_under_the_panel_the_two_blends_differ_by_at_most_the_bound(self):
        classic, compat = (self.screens[library] for library in LIBRARIES)
        left, top, right, bottom = PANEL
        differences = [max(abs(a - b) for a, b in zip(classic.getpixel((x, y)), compat.getpixel((x, y))))
                       for y in range(top, bottom) for x in range(left, right)]
        largest = max(differences)
        differing = sum(1 for d in differences if d)
        print(f"\nunder the panel: {differing} of {len(differences)} pixels differ, by at most {largest} "
              f"per channel", flush=True)
        self.assertLessEqual(largest, PANEL_BLEND_BOUND)
        # The panel itself is there on both: white at alpha 192 leaves its edges at least 191 bright.
        for library in LIBRARIES:
            edges = [self.screens[library].getpixel((x, y)) for x in range(left, right) for y in (top, bottom - 1)]
            self.assertGreaterEqual(min(min(p) for p in edges), 190, library)

if __name__ == "__main__":
    unittest.main()

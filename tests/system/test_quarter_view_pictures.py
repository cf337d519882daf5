"""The pictures of docs/QUARTER_VIEW.md are what the renderer draws now: their script runs into a scratch
folder, and every picture it makes must equal the committed one, frame for frame and pixel for pixel. A
change of the renderer or of its marks that changes a picture fails here until the pictures are made again
with scripts/pictures/make_quarter_view_pictures.sh."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import numpy
from PIL import Image, ImageSequence

import sdl_library
from q47harness import BUILD_DIR, SANITIZED, SOURCE_DIR

SCRIPT = os.path.join(SOURCE_DIR, "scripts", "pictures", "make_quarter_view_pictures.sh")
COMMITTED = os.path.join(SOURCE_DIR, "docs", "quarter-view")
PAGE = os.path.join(SOURCE_DIR, "docs", "QUARTER_VIEW.md")
SIZE_LIMIT = 1024 * 1024
SCRIPT_PATIENCE = 1800 if SANITIZED else 600


def frames(path):
    """Every frame of the picture as an RGB array, whatever its encoding (palette or RGB, still or GIF)."""
    with Image.open(path) as picture:
        return [numpy.asarray(frame.convert("RGB")) for frame in ImageSequence.Iterator(picture)]


def first_difference(actual, expected):
    """None when the two lists of frames are the same pictures, else what differs first, in words."""
    if len(actual) != len(expected):
        return f"{len(actual)} frames, {len(expected)} expected"
    for number, (got, wanted) in enumerate(zip(actual, expected)):
        if got.shape != wanted.shape:
            return f"frame {number}: {got.shape[1]}x{got.shape[0]}, {wanted.shape[1]}x{wanted.shape[0]} expected"
        differ = numpy.argwhere(numpy.any(got != wanted, axis=2))
        if len(differ):
            y, x = differ[0]
            return (f"frame {number}: {len(differ)} pixels differ, the first ({x}, {y}): expected "
                    f"{bytes(wanted[y, x]).hex()}, got {bytes(got[y, x]).hex()}")
    return None


def page_pictures():
    with open(PAGE, encoding="utf-8") as page:
        return sorted(os.path.basename(link) for link in re.findall(r"!\[[^\]]*\]\((quarter-view/[^)\s]+)\)", page.read()))


class ComparisonTest(unittest.TestCase):
    """first_difference on made-up pictures, so that a comparison that passes everything cannot hide."""

    def test_the_first_difference_is_found_and_encodings_do_not_count(self):
        black = numpy.zeros((4, 6, 3), numpy.uint8)
        dot = black.copy()
        dot[2, 5] = (255, 0, 255)
        palette = numpy.asarray(Image.fromarray(dot).convert("P", palette=Image.ADAPTIVE).convert("RGB"))
        cases = [
            ("same pixels", [dot], [dot.copy()], None),
            ("a palette copy of the same pixels", [palette], [dot], None),
            ("one pixel", [dot], [black], "frame 0: 1 pixels differ, the first (5, 2): expected 000000, got ff00ff"),
            ("the second frame", [black, black], [black, dot], "frame 1: 1 pixels differ"),
            ("a frame too few", [black], [black, dot], "1 frames, 2 expected"),
            ("a size", [black[:, :5]], [black], "frame 0: 5x4, 6x4 expected"),
        ]
        for name, actual, expected, says in cases:
            with self.subTest(name):
                found = first_difference(actual, expected)
                if says is None:
                    self.assertIsNone(found)
                else:
                    self.assertIsNotNone(found)
                    self.assertTrue(found.startswith(says), found)


class PicturesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="q47-quarter-view-pictures-")
        cls.script = subprocess.run(["bash", SCRIPT, BUILD_DIR, cls.scratch], capture_output=True, text=True,
                                    env=sdl_library.environment(), timeout=SCRIPT_PATIENCE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.script.returncode, 0, self.script.stderr)

    def test_the_script_makes_every_picture_of_the_page_and_only_those(self):
        made = sorted(os.listdir(self.scratch))
        self.assertEqual(made, sorted(os.listdir(COMMITTED)))
        self.assertEqual(made, page_pictures())
        self.assertIn("draw-order.gif", made)
        self.assertIn("scroll.gif", made)

    def test_every_picture_equals_the_committed_one(self):
        for name in sorted(os.listdir(COMMITTED)):
            with self.subTest(name):
                difference = first_difference(frames(os.path.join(self.scratch, name)),
                                              frames(os.path.join(COMMITTED, name)))
                self.assertIsNone(difference, f"{name} is not what the renderer draws now ({difference}): "
                                              "make it again with scripts/pictures/make_quarter_view_pictures.sh")

    def test_the_pictures_are_small_and_the_animations_move(self):
        for name in sorted(os.listdir(COMMITTED)):
            with self.subTest(name):
                path = os.path.join(COMMITTED, name)
                self.assertLess(os.path.getsize(path), SIZE_LIMIT)
                count = len(frames(path))
                self.assertEqual(count > 1, name.endswith(".gif"), f"{count} frames")


if __name__ == "__main__":
    unittest.main()

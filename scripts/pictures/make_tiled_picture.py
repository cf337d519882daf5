#!/usr/bin/python3
"""Writes docs/tiled-beside-q47.png: one window of seed 12345's map as q47-render draws it (left) and as
Tiled's tmxrasterizer draws the exported map's same rows (right). Needs a built build-test/.
Usage: make_tiled_picture.py [FIRST_ROW]"""

import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "system"))
os.environ.setdefault("Q47_BUILD_DIR", os.path.join(ROOT, "build-test"))
os.environ.setdefault("Q47_SOURCE_DIR", ROOT)
import test_tiled  # noqa: E402  the tests' own export, window cut and placement

FRAME_W, FRAME_H, GAP = 320, 240, 8


def main():
    first_row = int(sys.argv[1]) if len(sys.argv) > 1 else 517
    with tempfile.TemporaryDirectory() as work:
        tmx = test_tiled.export(["--seed", "12345"], os.path.join(work, "map"))
        window = test_tiled.window_tmx(tmx, first_row, os.path.join(work, "map", "window.tmx"))
        tiled = test_tiled.opaque_rgb(test_tiled.rasterize(window, os.path.join(work, "tiled.png")))
        frame = 16 * ((test_tiled.ROWS - first_row) % test_tiled.ROWS)
        out = os.path.join(work, "q47.png")
        subprocess.run([test_tiled.RENDER_TOOL, "--seed", "12345", "--frame", str(frame), "--data",
                        test_tiled.DATA_DIR, "--out", out], check=True)
        q47 = numpy.asarray(Image.open(out).convert("RGB"))
        # The frame's top-left corner in Tiled's picture of the window (see test_tiled's placement).
        left, top = test_tiled.margins(window)
        x = (test_tiled.VIEW_ROWS * 16 - 16 + left) - (FRAME_W // 2 + 144)
        y = top - (FRAME_H // 2 - 208)
        same = tiled[y:y + FRAME_H, x:x + FRAME_W]
        gap = numpy.full((FRAME_H, GAP, 3), 255, numpy.uint8)
        Image.fromarray(numpy.concatenate([q47, gap, same], axis=1)).save(
            os.path.join(ROOT, "docs", "tiled-beside-q47.png"), optimize=True)
        print("pixels that differ:", int(numpy.count_nonzero(numpy.any(q47 != same, axis=2))))


if __name__ == "__main__":
    main()

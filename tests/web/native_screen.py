"""Writes the screen that the native still program (the map of seed 12345 at frame 4000, composed on every
pass) shows on sdl12-compat in Xvfb, as raw RGB bytes row by row, for the web page tests to compare
with: python3 native_screen.py OUT."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))

import sdl_library  # noqa: E402
from test_sdl_libraries import screen_on  # noqa: E402

picture, end = screen_on(sdl_library.COMPAT)
if end != (0, b"", b""):
    sys.exit(f"the still program ended with {end}")
with open(sys.argv[1], "wb") as out:
    out.write(picture.tobytes())

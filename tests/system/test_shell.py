"""The real q47 process: start-up failures, the window a user sees, and the ways to end it."""

import os
import unittest

from PIL import Image
from Xlib import X, Xatom, Xutil

import sdl_library
from q47harness import Xvfb, RunFolder, start, finish, run_to_end, DATA_DIR

# The panel lies at (16, 136), 288 x 88; the text lines start 8 px in, at y 8 and 32 inside it.
PANEL = (16, 136, 304, 224)
TEXT_LINES = [(24, 144, 300, 160), (24, 168, 300, 184)]
MAP_ABOVE_PANEL = (16, 90, 304, 130)
# Frames a running program is watched for before it counts as running on: half a second of its loop.
WATCHED_FRAMES = 50


def brightness(pixel):
    return sum(pixel) / 3


def mean_brightness(image, box):
    region = image.crop(box)
    pixels = list(region.getdata())
    return sum(brightness(p) for p in pixels) / len(pixels)


# Where each library hands the window manager the icon: classic SDL an icon pixmap and mask in WM_HINTS,
# SDL 2 (under sdl12-compat) ARGB pixels in _NET_WM_ICON.
ICON_PROPERTY = {sdl_library.CLASSIC: "WM_HINTS", sdl_library.COMPAT: "_NET_WM_ICON"}


def resource_id(value):
    """python-xlib gives WM_HINTS' pixmaps as resource objects or as plain numbers."""
    return getattr(value, "id", value)


def hinted_icon(x, window):
    """The WM_HINTS icon as {(x, y): (r, g, b, a)}, a being 255 where the mask shows the pixel, or None."""
    hints = window.get_wm_hints()
    if hints is None or not hints.flags & Xutil.IconPixmapHint or resource_id(hints.icon_pixmap) == 0:
        return None
    pixmap = x.create_resource_object("pixmap", resource_id(hints.icon_pixmap))
    geometry = pixmap.get_geometry()
    width, height = geometry.width, geometry.height
    if geometry.depth != 24:
        raise AssertionError(f"icon pixmap of depth {geometry.depth}")
    colours = pixmap.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
    shown = [[True] * width for _ in range(height)]
    if hints.flags & Xutil.IconMaskHint and resource_id(hints.icon_mask) != 0:
        mask = x.create_resource_object("pixmap", resource_id(hints.icon_mask))
        bits = mask.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
        pad = x.display.info.bitmap_format_scanline_pad
        stride = (width + pad - 1) // pad * pad // 8
        lsb_first = x.display.info.bitmap_format_bit_order == X.LSBFirst
        for y in range(height):
            for column in range(width):
                byte = bits[y * stride + column // 8]
                shift = column % 8 if lsb_first else 7 - column % 8
                shown[y][column] = bool(byte >> shift & 1)
    return {(column, y): (colours[4 * (y * width + column) + 2], colours[4 * (y * width + column) + 1],
                          colours[4 * (y * width + column)], 255 if shown[y][column] else 0)
            for y in range(height) for column in range(width)}


def net_wm_icon(x, window):
    """The first picture of _NET_WM_ICON as {(x, y): (r, g, b, a)}, or None."""
    reply = window.get_full_property(x.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
    if reply is None or len(reply.value) < 2:
        return None
    width, height = reply.value[0], reply.value[1]
    argb = reply.value[2:2 + width * height]
    if len(argb) != width * height:
        raise AssertionError(f"_NET_WM_ICON holds {len(argb)} pixels for {width} x {height}")
    return {(i % width, i // width): (p >> 16 & 255, p >> 8 & 255, p & 255, p >> 24 & 255) for i, p in enumerate(argb)}


def window_icons(x, window):
    """Every icon the window offers its window manager, by the property that carries it."""
    icons = {"WM_HINTS": hinted_icon(x, window), "_NET_WM_ICON": net_wm_icon(x, window)}
    return {name: icon for name, icon in icons.items() if icon is not None}


def icon_file_pixels():
    """The icon file's pixels as {(x, y): (r, g, b)}, and its size."""
    with Image.open(os.path.join(DATA_DIR, "images", "icon.bmp")) as picture:
        rgb = picture.convert("RGB")
        return {(x, y): rgb.getpixel((x, y)) for y in range(rgb.height) for x in range(rgb.width)}, rgb.size


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.close)
        self.folder = RunFolder()
        self.addCleanup(self.folder.close)

    def start_and_find_window(self):
        process = start(self.folder, self.xvfb.env())
        self.addCleanup(lambda: process.poll() is None and process.kill())
        window = self.xvfb.find_window(process=process)
        if window is None:
            process.kill()
            _, out, err = finish(process)
            self.fail(f"no q47 window; status {process.returncode}, stderr {err!r}")
        return process, window

    def assert_keeps_running(self, process, window, message="the program ended by itself"):
        """The program draws WATCHED_FRAMES more frames, half a second of its loop at least, and runs on."""
        seen = self.xvfb.watch_frames(window, process, WATCHED_FRAMES)
        self.assertIsNone(process.poll(), message)
        self.assertEqual(seen, WATCHED_FRAMES, "the program stopped drawing")

    def close_and_expect_clean_end(self, process, window):
        self.xvfb.request_close(window)
        status, out, err = finish(process)
        self.assertEqual((status, out, err), (0, b"", b""))

    def test_a_video_driver_that_does_not_exist_fails_sdl_init(self):
        status, out, err = run_to_end(self.folder, self.xvfb.env(SDL_VIDEODRIVER="no-such-driver"))
        self.assertEqual((status, out, err), (1, b"", b"Error: SDL init failed\n"))

    def test_missing_music_ends_start_up_with_failed_bgm(self):
        self.folder.remove("sounds/Vostel_sarabando_mi.ogg")
        status, out, err = run_to_end(self.folder, self.xvfb.env())
        self.assertEqual((status, out, err), (1, b"", b"Error: failed bgm\n"))

    def test_missing_tileset_ends_start_up_with_failed_tile(self):
        self.folder.remove("images/Torvi070930-7.png")
        status, out, err = run_to_end(self.folder, self.xvfb.env())
        self.assertEqual((status, out, err), (1, b"", b"Error: failed tile\n"))

    def test_missing_icon_or_font_still_runs_and_closes_cleanly(self):
        for missing, has_icon in (("images/icon.bmp", False), ("fonts/lumo2_8/lumofont.ttf", True)):
            with self.subTest(missing=missing):
                folder = RunFolder()
                self.addCleanup(folder.close)
                folder.remove(missing)
                self.folder = folder
                process, window = self.start_and_find_window()
                expected = [ICON_PROPERTY[sdl_library.chosen()]] if has_icon else []
                self.assertEqual(list(window_icons(self.xvfb.x, window)), expected)
                self.assert_keeps_running(process, window)
                self.close_and_expect_clean_end(process, window)

    def test_window_is_320_by_240_titled_q47_with_an_icon(self):
        process, window = self.start_and_find_window()
        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (320, 240))
        self.assertEqual(window.get_wm_name(), "q47")
        self.assertEqual(list(window_icons(self.xvfb.x, window)), [ICON_PROPERTY[sdl_library.chosen()]])
        self.close_and_expect_clean_end(process, window)

    def test_the_icon_the_window_manager_gets_hides_exactly_the_top_left_pixels_colour(self):
        process, window = self.start_and_find_window()
        (name, icon), = window_icons(self.xvfb.x, window).items()
        self.close_and_expect_clean_end(process, window)
        pixels, (width, height) = icon_file_pixels()
        self.assertEqual(set(icon), set(pixels), f"{name}: not a {width} x {height} picture")
        key = pixels[(0, 0)]
        hidden = {xy for xy, colour in pixels.items() if colour == key}
        self.assertGreater(len(hidden), 0)
        self.assertGreater(len(pixels) - len(hidden), 0)
        self.assertEqual({xy for xy, (r, g, b, a) in icon.items() if a == 0}, hidden,
                         f"{name}: the transparent pixels are not those of the top-left pixel's colour")
        self.assertEqual({xy for xy, (r, g, b, a) in icon.items() if a == 255}, set(pixels) - hidden,
                         f"{name}: the other pixels are not all opaque")
        self.assertEqual({xy: icon[xy][:3] for xy in pixels if xy not in hidden},
                         {xy: colour for xy, colour in pixels.items() if xy not in hidden},
                         f"{name}: the visible pixels are not the file's colours")

    def test_panel_lies_over_the_map_with_dark_text_in_both_lines(self):
        process, window = self.start_and_find_window()
        self.assert_keeps_running(process, window)
        image = self.xvfb.screenshot(window)
        panel = mean_brightness(image, PANEL)
        above = mean_brightness(image, MAP_ABOVE_PANEL)
        self.assertGreater(panel, above + 40, f"panel {panel:.0f} is not brighter than the map {above:.0f}")
        # White at alpha 192 over anything leaves the panel's background at least 192 bright.
        corner = image.getpixel((PANEL[0] + 2, PANEL[3] - 3))
        self.assertGreaterEqual(min(corner), 190)
        for line in TEXT_LINES:
            dark = [p for p in image.crop(line).getdata() if brightness(p) < 100]
            self.assertGreater(len(dark), 30, f"no text in {line}")
        self.close_and_expect_clean_end(process, window)

    def test_alt_f4_with_either_alt_ends_the_program(self):
        for alt in ("Alt_L", "Alt_R"):
            with self.subTest(alt=alt):
                process, window = self.start_and_find_window()
                self.xvfb.focus(window)
                # The window closes while both keys are down; they are released in the server after.
                with self.xvfb.keys_held(alt, "F4"):
                    status, out, err = finish(process)
                self.assertEqual((status, out, err), (0, b"", b""))

    def test_f4_alone_alt_alone_or_another_key_leaves_it_running(self):
        process, window = self.start_and_find_window()
        self.xvfb.focus(window)
        for key in ("F4", "Alt_L", "Alt_R", "Escape", "q", "Return"):
            with self.subTest(key=key):
                with self.xvfb.keys_held(key):
                    self.assert_keeps_running(process, window, f"{key} alone ended the program")
        self.close_and_expect_clean_end(process, window)


if __name__ == "__main__":
    unittest.main()

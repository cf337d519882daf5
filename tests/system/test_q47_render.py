"""q47-render as a real process: reference frames, the map sources, numbered runs, PNG output and its
enlargement, frames cut short after their first blits, the teaching marks, the frame without its colour
key and with the panel, and every error case."""

import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest

import sdl_library
from png_reading import png_chunks, unfiltered_rows

BUILD_DIR = os.environ.get("Q47_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
RENDER = os.path.join(BUILD_DIR, "tools", "q47-render")
MAP_TOOL = os.path.join(BUILD_DIR, "tools", "q47-map")
GOLDEN_DIR = os.path.join(SOURCE_DIR, "tests", "golden", "render")
TEST_DATA = os.path.join(GOLDEN_DIR, "data")


# How SDL_SaveBMP stores a frame is the library's own choice: classic SDL 1.2 writes 24-bit BI_RGB,
# SDL 2 under sdl12-compat 32-bit BI_BITFIELDS with alpha. Both hold the same RGB pixels.
BI_RGB, BI_BITFIELDS = 0, 3
RGB_MASKS = (0xFF0000, 0x00FF00, 0x0000FF)


def read_bmp(path):
    """(width, height, rows of RGB triples top row first) of an uncompressed 24-bit or 32-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(path + " is not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, depth, compression = struct.unpack_from("<iiHHI", data, 18)
    if (depth, compression) == (24, BI_RGB) or (depth, compression) == (32, BI_RGB):
        masks = RGB_MASKS
    elif (depth, compression) == (32, BI_BITFIELDS):
        masks = struct.unpack_from("<III", data, 54)
    else:
        raise ValueError("%s: %d bits per pixel, compression %d" % (path, depth, compression))
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    if [mask >> shift for mask, shift in zip(masks, shifts)] != [0xFF] * 3:
        raise ValueError("%s: colour masks %s" % (path, [hex(m) for m in masks]))
    size = depth // 8
    stride = (width * size + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source_row = height - 1 - y if height > 0 else y
        start = offset + source_row * stride
        line = data[start:start + width * size]
        values = [int.from_bytes(line[size * x:size * x + size], "little") for x in range(width)]
        rows.append([tuple(value >> shift & 0xFF for shift in shifts) for value in values])
    return width, abs(height), rows


def read_png_rgb(path):
    """(width, height, rows of RGB triples) of an 8-bit RGB, non-interlaced PNG."""
    chunks = png_chunks(path)
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", dict(chunks)[b"IHDR"])
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(path + ": only 8-bit RGB without interlace is read here")
    rows = [[tuple(line[3 * x:3 * x + 3]) for x in range(width)]
            for line in unfiltered_rows(chunks, height, width * 3, 3)]
    return width, height, rows


def golden_cases():
    with open(os.path.join(GOLDEN_DIR, "cases.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                yield line.split()


class RenderToolCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sdl_library.check_executable(RENDER, sdl_library.environment())

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="q47-render-test-")
        self.addCleanup(shutil.rmtree, self.scratch)

    def path(self, name):
        return os.path.join(self.scratch, name)

    def run_tool(self, *args, cwd=None, stdin=None, env=None):
        environment = sdl_library.environment(env)
        return subprocess.run([RENDER, *args], cwd=cwd or self.scratch, input=stdin, env=environment,
                              capture_output=True, timeout=300)

    def render(self, *args, **kw):
        result = self.run_tool(*args, **kw)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(result.stderr, b"")
        return result

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def map_text(self, *source):
        """Writes q47-map's text for these arguments to map.txt in the scratch folder; gives its path."""
        result = subprocess.run([MAP_TOOL, *source], capture_output=True, timeout=60,
                                env=sdl_library.environment())
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(self.path("map.txt"), "wb") as f:
            f.write(result.stdout)
        return self.path("map.txt")


class ReferenceFrames(RenderToolCase):
    def test_every_golden_case_comes_out_of_the_tool_pixel_for_pixel(self):
        cases = list(golden_cases())
        self.assertGreaterEqual(len(cases), 6)
        for golden, map_name, frame, size in cases:
            with self.subTest(golden=golden, frame=frame, size=size):
                self.render("--map", os.path.join(GOLDEN_DIR, map_name), "--frame", frame, "--size", size,
                            "--data", TEST_DATA, "--out", self.path("frame.bmp"))
                width, height, actual = read_bmp(self.path("frame.bmp"))
                expected_width, expected_height, expected = read_png_rgb(os.path.join(GOLDEN_DIR, golden))
                self.assertEqual((width, height), (expected_width, expected_height))
                self.assertEqual("%dx%d" % (width, height), size)
                for y in range(height):
                    if actual[y] != expected[y]:
                        x = next(x for x in range(width) if actual[y][x] != expected[y][x])
                        self.fail("pixel (%d, %d): expected %02x%02x%02x, got %02x%02x%02x"
                                  % ((x, y) + expected[y][x] + actual[y][x]))


class MapSources(RenderToolCase):
    def test_a_seed_draws_the_map_that_q47_map_prints_for_it(self):
        common = ["--frame", "333", "--data", TEST_DATA]
        self.render("--seed", "4242", *common, "--out", self.path("seed.bmp"))
        self.render("--map", self.map_text("--seed", "4242"), *common, "--out", self.path("map.bmp"))
        self.render("--seed", "4243", *common, "--out", self.path("other.bmp"))
        self.assertEqual(self.read("seed.bmp"), self.read("map.bmp"))
        self.assertNotEqual(self.read("seed.bmp"), self.read("other.bmp"))

    def test_a_draws_file_draws_the_map_that_q47_map_prints_for_it(self):
        draws = random.Random(5).getrandbits
        with open(self.path("draws.txt"), "w") as f:
            f.write("\n".join(str(draws(32)) for _ in range(200000)))
        common = ["--frame", "16000", "--data", TEST_DATA]
        self.render("--draws", self.path("draws.txt"), *common, "--out", self.path("draws.bmp"))
        with open(self.path("draws.txt"), "rb") as f:
            self.render("--draws", "-", *common, "--out", self.path("stdin.bmp"), stdin=f.read())
        self.render("--map", self.map_text("--draws", self.path("draws.txt")), *common, "--out", self.path("map.bmp"))
        self.assertEqual(self.read("draws.bmp"), self.read("map.bmp"))
        self.assertEqual(self.read("stdin.bmp"), self.read("map.bmp"))


class FramesAndSizes(RenderToolCase):
    sprites = os.path.join(GOLDEN_DIR, "sprites.map")

    def test_defaults_are_frame_0_on_320_by_240_with_the_tileset_under_data(self):
        shutil.copytree(TEST_DATA, self.path("data"))
        # no display at all, and a driver that would need one
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["SDL_VIDEODRIVER"] = "x11"
        self.render("--map", self.sprites, "--out", "default.bmp", env=env)
        self.render("--map", self.sprites, "--frame", "0", "--size", "320x240", "--data", TEST_DATA,
                    "--out", self.path("explicit.bmp"))
        self.assertEqual(self.read("default.bmp"), self.read("explicit.bmp"))
        self.assertEqual(read_bmp(self.path("default.bmp"))[:2], (320, 240))

    def test_a_counted_run_writes_numbered_consecutive_frames_across_the_counter_wrap(self):
        self.render("--map", self.sprites, "--data", TEST_DATA, "--frame", "2147483646", "--count", "3",
                    "--out", self.path("run.bmp"))
        self.assertEqual(sorted(os.listdir(self.scratch)), ["run-0000.bmp", "run-0001.bmp", "run-0002.bmp"])
        for number, frame in enumerate(["2147483646", "2147483647", "-2147483648"]):
            with self.subTest(frame=frame):
                self.render("--map", self.sprites, "--data", TEST_DATA, "--frame", frame,
                            "--out", self.path("single.bmp"))
                self.assertEqual(self.read("run-%04d.bmp" % number), self.read("single.bmp"))
        # the most negative counter is a multiple of 16384, so it shows what frame 0 shows
        self.render("--map", self.sprites, "--data", TEST_DATA, "--out", self.path("zero.bmp"))
        self.assertEqual(self.read("run-0002.bmp"), self.read("zero.bmp"))
        self.assertNotEqual(self.read("run-0000.bmp"), self.read("run-0001.bmp"))

    def test_the_smallest_and_the_widest_targets(self):
        for size in ["1x1", "4096x2", "3x4096"]:
            with self.subTest(size=size):
                self.render("--map", self.sprites, "--data", TEST_DATA, "--size", size, "--frame", "-7",
                            "--out", self.path("edge.bmp"))
                width, height, _ = read_bmp(self.path("edge.bmp"))
                self.assertEqual("%dx%d" % (width, height), size)


class RowRanges(RenderToolCase):
    """--rows FIRST-LAST against the same frame of a copy of q47-map's text with every other row emptied."""

    def test_the_rows_drawn_alone_are_the_map_with_every_other_row_empty(self):
        with open(self.map_text("--seed", "12345"), encoding="ascii") as f:
            lines = f.read().splitlines()
        empty = " ".join(["ff:ff"] * 16)
        # Frame 16 m shows map row 0 in view row m, so each frame below has its rows in the view.
        cases = [
            ("the first twelve rows", "0-11", "192"),
            ("one row", "5-5", "192"),
            ("the last rows, before row 0 in the view", "1020-1023", "288"),
            ("rows far into the map", "500-520", "8384"),
            ("every row", "0-1023", "4000"),
        ]
        common = ["--data", TEST_DATA, "--size", "464x312"]
        for name, rows, frame in cases:
            with self.subTest(name):
                first, last = map(int, rows.split("-"))
                kept = [line if first <= r <= last else empty for r, line in enumerate(lines)]
                with open(self.path("kept.map"), "w") as f:
                    f.write("\n".join(kept) + "\n")
                self.render("--seed", "12345", "--rows", rows, "--frame", frame, *common,
                            "--out", self.path("rows.bmp"))
                self.render("--map", self.path("kept.map"), "--frame", frame, *common, "--out", self.path("kept.bmp"))
                self.assertEqual(self.read("rows.bmp"), self.read("kept.bmp"))
                if rows != "0-1023":
                    self.render("--seed", "12345", "--frame", frame, *common, "--out", self.path("whole.bmp"))
                    self.assertNotEqual(self.read("rows.bmp"), self.read("whole.bmp"), "nothing left out")


class PngAndScale(RenderToolCase):
    sprites = os.path.join(GOLDEN_DIR, "sprites.map")

    def assert_same_pixels(self, actual, expected):
        self.assertEqual(actual[:2], expected[:2], "sizes differ")
        for y, (got, wanted) in enumerate(zip(actual[2], expected[2])):
            if got != wanted:
                x = next(x for x in range(len(got)) if got[x] != wanted[x])
                self.fail("pixel (%d, %d): expected %02x%02x%02x, got %02x%02x%02x" % ((x, y) + wanted[x] + got[x]))

    def test_a_png_holds_the_pixels_of_the_bmp_for_the_same_arguments(self):
        cases = [
            ("golden sprites", ["--map", self.sprites, "--data", TEST_DATA, "--frame", "37"]),
            ("seed, shipped tileset, odd size", ["--seed", "12345", "--frame", "4000", "--size", "333x97",
                                                 "--data", os.path.join(SOURCE_DIR, "data")]),
            ("one pixel", ["--seed", "7", "--size", "1x1", "--data", TEST_DATA]),
            ("scaled", ["--seed", "9", "--size", "50x40", "--scale", "3", "--data", TEST_DATA]),
        ]
        for name, args in cases:
            with self.subTest(name):
                self.render(*args, "--out", self.path("frame.png"))
                self.render(*args, "--out", self.path("frame.bmp"))
                self.assert_same_pixels(read_png_rgb(self.path("frame.png")), read_bmp(self.path("frame.bmp")))

    def test_a_png_run_numbers_its_files_as_a_bmp_run_does(self):
        common = ["--map", self.sprites, "--data", TEST_DATA, "--frame", "30", "--count", "3"]
        self.render(*common, "--out", self.path("run.png"))
        self.render(*common, "--out", self.path("run.bmp"))
        self.assertEqual(sorted(name for name in os.listdir(self.scratch) if name.endswith(".png")),
                         ["run-0000.png", "run-0001.png", "run-0002.png"])
        for number in range(3):
            with self.subTest(number=number):
                self.assert_same_pixels(read_png_rgb(self.path("run-%04d.png" % number)),
                                        read_bmp(self.path("run-%04d.bmp" % number)))

    def test_scale_repeats_every_pixel_in_an_n_by_n_block(self):
        args = ["--seed", "12345", "--frame", "4000", "--size", "61x47", "--data", TEST_DATA]
        self.render(*args, "--out", self.path("one.png"))
        width, height, original = read_png_rgb(self.path("one.png"))
        for scale in (1, 2, 5, 8):
            with self.subTest(scale=scale):
                self.render(*args, "--scale", str(scale), "--out", self.path("scaled.png"))
                expected = [[pixel for pixel in row for _ in range(scale)] for row in original for _ in range(scale)]
                self.assert_same_pixels(read_png_rgb(self.path("scaled.png")),
                                        (width * scale, height * scale, expected))

    def test_the_largest_scaled_picture_is_4096_a_side(self):
        self.render("--map", self.sprites, "--data", TEST_DATA, "--size", "512x1", "--scale", "8",
                    "--out", self.path("wide.png"))
        self.assertEqual(read_png_rgb(self.path("wide.png"))[:2], (4096, 8))


# What the renderer draws nothing for: an empty ground, an empty cell and the cells a tall or large object
# covers from its own cell.
NO_GROUND = {"ff"}
NO_OBJECT = {"ff", "20", "40"}


class BlitLimit(RenderToolCase):
    """--blits N against whole frames of the same map with only the cells of those N blits left on it: at
    frame 0 view row i shows map row i, and the frame draws the ground of the 36 rows cell by cell, then
    their objects."""

    def map_cells(self, seed):
        result = subprocess.run([MAP_TOOL, "--seed", seed], capture_output=True, timeout=60, text=True,
                                env=sdl_library.environment())
        self.assertEqual(result.returncode, 0, result.stderr)
        return [[cell.split(":") for cell in line.split()] for line in result.stdout.splitlines()]

    def trimmed_map(self, cells, count):
        """q47-map's text of the map with only the cells of frame 0's first `count` blits, and the numbers of
        ground blits and of all blits of that frame."""
        window = [(row, column) for row in range(36) for column in range(16)]
        grounds = [(r, c) for r, c in window if cells[r][c][0] not in NO_GROUND]
        objects = [(r, c) for r, c in window if cells[r][c][1] not in NO_OBJECT]
        trimmed = [[["ff", "ff"] for _ in row] for row in cells]
        for r, c in grounds[:count]:
            trimmed[r][c][0] = cells[r][c][0]
        for r, c in objects[:max(0, count - len(grounds))]:
            trimmed[r][c][1] = cells[r][c][1]
        text = "".join(" ".join(":".join(cell) for cell in row) + "\n" for row in trimmed)
        return text, len(grounds), len(grounds) + len(objects)

    def assert_same_bmp(self, actual, expected):
        if self.read(actual) == self.read(expected):
            return
        width, height, got = read_bmp(self.path(actual))
        _, _, wanted = read_bmp(self.path(expected))
        x, y = next((x, y) for y in range(height) for x in range(width) if got[y][x] != wanted[y][x])
        self.fail("%s against %s, pixel (%d, %d): expected %02x%02x%02x, got %02x%02x%02x"
                  % ((actual, expected, x, y) + wanted[y][x] + got[y][x]))

    def test_the_first_n_blits_draw_the_first_n_cells_ground_row_by_row_then_objects(self):
        cells = self.map_cells("12345")
        _, ground, total = self.trimmed_map(cells, 0)
        self.assertGreater(ground, 100)
        self.assertGreater(total - ground, 10)
        cases = [("the cleared frame", 0), ("one blit, above the frame", 1), ("a hundred ground tiles", 100),
                 ("most of the ground", 400), ("all the ground", ground), ("the first object", ground + 1),
                 ("the whole frame", total), ("past the whole frame", total + 1),
                 ("the largest count", 2147483647)]
        # 320x240 leaves the first view rows wholly outside, and their blits count; 864x560 holds every sprite.
        for size in ("320x240", "864x560"):
            common = ["--seed", "12345", "--size", size, "--data", TEST_DATA]
            self.render(*common, "--out", self.path("whole.bmp"))
            for name, count in cases:
                with self.subTest(name, size=size, blits=count):
                    with open(self.path("trimmed.map"), "w") as f:
                        f.write(self.trimmed_map(cells, count)[0])
                    self.render(*common, "--blits", str(count), "--out", self.path("cut.bmp"))
                    self.render("--map", self.path("trimmed.map"), *common[2:], "--out", self.path("trimmed.bmp"))
                    self.assert_same_bmp("cut.bmp", "trimmed.bmp")
                    if count == 0:
                        _, _, rows = read_bmp(self.path("cut.bmp"))
                        self.assertEqual({pixel for row in rows for pixel in row}, {(0, 0, 0)})
                    if count >= total:
                        self.assert_same_bmp("cut.bmp", "whole.bmp")
        self.render("--seed", "12345", "--size", "864x560", "--data", TEST_DATA, "--blits", str(ground),
                    "--out", self.path("ground.bmp"))
        self.assertNotEqual(self.read("ground.bmp"), self.read("whole.bmp"), "the objects drew nothing")

    def test_every_frame_of_a_counted_run_stops_after_the_same_blits(self):
        common = ["--seed", "12345", "--data", TEST_DATA, "--blits", "300"]
        self.render(*common, "--frame", "14", "--count", "3", "--scale", "2", "--out", self.path("run.png"))
        for number, frame in enumerate(["14", "15", "16"]):
            with self.subTest(frame=frame):
                self.render(*common, "--frame", frame, "--scale", "2", "--out", self.path("single.png"))
                self.assertEqual(read_png_rgb(self.path("run-%04d.png" % number)),
                                 read_png_rgb(self.path("single.png")))
        self.render("--seed", "12345", "--data", TEST_DATA, "--frame", "16", "--scale", "2",
                    "--out", self.path("whole.png"))
        self.assertNotEqual(self.read("run-0002.png"), self.read("whole.png"))
        self.assertNotEqual(self.read("run-0001.png"), self.read("run-0002.png"))

# The marks' colours, as --help names them.
RED, BLUE, WHITE, YELLOW = (255, 0, 0), (0, 96, 255), (255, 255, 255), (255, 255, 0)
GREEN, CYAN, ORANGE = (0, 255, 0), (0, 255, 255), (255, 128, 0)
MAGENTA = (255, 0, 255)


def trunc_div(a, b):
    """Division rounded toward zero, as C++ divides."""
    return -(-a // b) if (a < 0) != (b < 0) else a // b


def cell_point(i, j, frame, width, height):
    """Where the page says view cell (i, j) lies: the test's own statement of the projection."""
    sub_x = frame - 16 * trunc_div(frame, 16)
    half = trunc_div(frame, 2)
    sub_y = half - 8 * trunc_div(half, 8)
    return (width // 2 + 144 + 16 * j - 16 * i - sub_x, height // 2 - 208 + 8 * i + 8 * j + sub_y)


def square(marks, centre, reach, colour):
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            marks[(centre[0] + dx, centre[1] + dy)] = colour


def outline(marks, left, top, width, height, colour):
    for x in range(left, left + width):
        marks[(x, top)] = marks[(x, top + height - 1)] = colour
    for y in range(top, top + height):
        marks[(left, y)] = marks[(left + width - 1, y)] = colour


# One object of each kind on view row 0 at frame 0, on no ground: (column, code, offset, size, colour).
LONE_OBJECTS = [(3, "01", (0, -48), (32, 64), GREEN), (7, "21", (0, -64), (64, 80), CYAN),
                (11, "45", (-16, -72), (64, 80), ORANGE), (14, "47", (-8, -72), (64, 80), ORANGE)]


class TeachingMarks(RenderToolCase):
    """--mark, --key and --panel against a frame drawn without them: every pixel that changes is one the
    option is for, in its colour, and every other pixel is the frame's own."""

    def lone_objects_map(self):
        row = ["ff:ff"] * 16
        for column, code, *_ in LONE_OBJECTS:
            row[column] = "ff:" + code
        with open(self.path("objects.map"), "w") as f:
            f.write(" ".join(row) + "\n" + ("ff:ff " * 15 + "ff:ff\n") * 1023)
        return self.path("objects.map")

    def point_marks(self, frame, width, height):
        marks = {}
        for i in range(36):
            for j in range(16):
                colour = WHITE if (i, j) == (0, 0) else RED if i == 0 else BLUE if j == 0 else YELLOW
                square(marks, cell_point(i, j, frame, width, height), 1, colour)
        return marks

    def sprite_marks(self, width, height):
        marks = {}
        for column, _, (dx, dy), (w, h), colour in LONE_OBJECTS:
            x, y = cell_point(0, column, 0, width, height)
            outline(marks, x + dx, y + dy, w, h, colour)
        for column, *_ in LONE_OBJECTS:
            square(marks, cell_point(0, column, 0, width, height), 2, WHITE)
        return marks

    def assert_marked(self, marked, plain, marks):
        width, height, got = read_bmp(self.path(marked))
        _, _, before = read_bmp(self.path(plain))
        self.assertTrue(any(0 <= x < width and 0 <= y < height for x, y in marks), "no mark inside the frame")
        for y in range(height):
            for x in range(width):
                expected = marks.get((x, y), before[y][x])
                if got[y][x] != expected:
                    self.fail("pixel (%d, %d): expected %02x%02x%02x, got %02x%02x%02x"
                              % ((x, y) + expected + got[y][x]))

    def test_points_mark_every_cell_point_in_its_colour_and_nothing_else(self):
        sprites = os.path.join(GOLDEN_DIR, "sprites.map")
        # the whole window at frame 0; a scroll of (5, 2) in the program's window; a negative counter
        for frame, size in [(0, "864x448"), (37, "320x240"), (-17, "200x150")]:
            with self.subTest(frame=frame, size=size):
                common = ["--map", sprites, "--data", TEST_DATA, "--frame", str(frame), "--size", size]
                self.render(*common, "--out", self.path("plain.bmp"))
                self.render(*common, "--mark", "points", "--out", self.path("marked.bmp"))
                width, height = map(int, size.split("x"))
                self.assert_marked("marked.bmp", "plain.bmp", self.point_marks(frame, width, height))

    def test_sprites_outline_every_object_blit_and_mark_its_cell_point(self):
        common = ["--map", self.lone_objects_map(), "--data", TEST_DATA, "--size", "864x448"]
        self.render(*common, "--out", self.path("plain.bmp"))
        cases = [("sprites", self.sprite_marks(864, 448)),
                 ("points,sprites", {**self.sprite_marks(864, 448), **self.point_marks(0, 864, 448)}),
                 ("sprites,points", {**self.sprite_marks(864, 448), **self.point_marks(0, 864, 448)})]
        for marks, expected in cases:
            with self.subTest(marks=marks):
                self.render(*common, "--mark", marks, "--out", self.path("marked.bmp"))
                self.assert_marked("marked.bmp", "plain.bmp", expected)

    def test_key_off_draws_each_sprite_as_its_whole_rectangle(self):
        common = ["--map", self.lone_objects_map(), "--data", TEST_DATA, "--size", "864x448"]
        self.render(*common, "--out", self.path("keyed.bmp"))
        self.render(*common, "--key", "on", "--out", self.path("on.bmp"))
        self.render(*common, "--key", "off", "--out", self.path("off.bmp"))
        self.assertEqual(self.read("keyed.bmp"), self.read("on.bmp"))
        _, _, keyed = read_bmp(self.path("keyed.bmp"))
        _, _, unkeyed = read_bmp(self.path("off.bmp"))
        rectangles = {}
        for column, _, (dx, dy), (w, h), _ in LONE_OBJECTS:
            x, y = cell_point(0, column, 0, 864, 448)
            rectangles.update({(x + dx + u, y + dy + v): True for u in range(w) for v in range(h)})
        self.assertNotIn(MAGENTA, {pixel for row in keyed for pixel in row})
        for y, row in enumerate(unkeyed):
            for x, pixel in enumerate(row):
                if (x, y) in rectangles:
                    self.assertNotEqual(pixel, (0, 0, 0), "pixel (%d, %d) of a sprite's rectangle is black" % (x, y))
                else:
                    self.assertEqual(pixel, keyed[y][x], "pixel (%d, %d) outside the sprites changed" % (x, y))
        self.assertIn(MAGENTA, {pixel for row in unkeyed for pixel in row})

    def test_the_panel_goes_over_the_view_where_the_window_shows_it(self):
        data = os.path.join(SOURCE_DIR, "data")
        for size in ("320x240", "200x151"):
            with self.subTest(size=size):
                common = ["--seed", "12345", "--frame", "4000", "--size", size, "--data", data]
                self.render(*common, "--out", self.path("view.bmp"))
                self.render(*common, "--panel", "off", "--out", self.path("off.bmp"))
                self.render(*common, "--panel", "on", "--out", self.path("panel.bmp"))
                self.assertEqual(self.read("view.bmp"), self.read("off.bmp"))
                width, height, view = read_bmp(self.path("view.bmp"))
                _, _, shown = read_bmp(self.path("panel.bmp"))
                left, top, right, bottom = 16, height // 2 + 16, width - 16, height - 16
                lighter = 0
                for y in range(height):
                    for x in range(width):
                        if left <= x < right and top <= y < bottom:
                            lighter += all(s > v for s, v in zip(shown[y][x], view[y][x]))
                        else:
                            self.assertEqual(shown[y][x], view[y][x], "pixel (%d, %d) outside the panel" % (x, y))
                # white at alpha 192 over every pixel but the text's
                self.assertGreater(lighter, 0.8 * (right - left) * (bottom - top))
                corner = [round(255 * 192 / 255 + v * 63 / 255) for v in view[top][left]]
                for got, wanted in zip(shown[top][left], corner):
                    self.assertLessEqual(abs(got - wanted), 2, "the panel's corner %s, about %s expected"
                                         % (shown[top][left], corner))


    def test_the_smallest_size_with_the_panel_has_a_panel_of_one_pixel(self):
        common = ["--seed", "12345", "--size", "33x66", "--data", os.path.join(SOURCE_DIR, "data")]
        self.render(*common, "--out", self.path("view.bmp"))
        self.render(*common, "--panel", "on", "--out", self.path("panel.bmp"))
        _, _, view = read_bmp(self.path("view.bmp"))
        _, _, shown = read_bmp(self.path("panel.bmp"))
        changed = [(x, y) for y in range(66) for x in range(33) if shown[y][x] != view[y][x]]
        self.assertEqual(changed, [(16, 49)])


class Errors(RenderToolCase):
    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def assert_refused(self, args, says, leaves=()):
        result = self.run_tool(*args)
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 2, stderr)
        self.assertTrue(stderr.startswith("q47-render: "), stderr)
        self.assertEqual(stderr.count("\n"), 1, "more than one line: " + stderr)
        self.assertIn(says, stderr)
        self.assertEqual(sorted(set(os.listdir(self.scratch)) - set(leaves)), [], "output left behind")

    def test_bad_options_and_values(self):
        sprites = os.path.join(GOLDEN_DIR, "sprites.map")
        good = ["--map", sprites, "--data", TEST_DATA]
        out = ["--out", self.path("x.bmp")]
        cases = [
            ("unknown option", good + ["--zoom", "2"] + out, "unknown option"),
            ("missing value", good + out + ["--frame"], "missing value"),
            ("no map source", ["--data", TEST_DATA] + out, "one of --seed, --draws and --map"),
            ("two map sources", good + ["--seed", "1"] + out, "only one of"),
            ("no output", good, "--out"),
            ("output neither PNG nor BMP", good + ["--out", self.path("x.gif")], "a .png or a .bmp"),
            ("output only an extension", good + ["--out", ".png"], "a .png or a .bmp"),
            ("upper-case extension", good + ["--out", self.path("x.PNG")], "a .png or a .bmp"),
            ("scale zero", good + ["--scale", "0"] + out, "scale out of range (1 to 8)"),
            ("scale nine", good + ["--scale", "9"] + out, "scale out of range (1 to 8)"),
            ("scale not a number", good + ["--scale", "2x"] + out, "scale is not a decimal number"),
            ("scale twice", good + ["--scale", "2", "--scale", "2"] + out, "twice"),
            ("scale without its value", good + out + ["--scale"], "missing value"),
            ("scaled past 4096", good + ["--size", "1025x10", "--scale", "4"] + out,
             "makes 4100x40, more than 4096 a side"),
            ("frame too large", good + ["--frame", "2147483648"] + out, "frame out of range"),
            ("frame too small", good + ["--frame", "-2147483649"] + out, "frame out of range"),
            ("frame not a number", good + ["--frame", "12a"] + out, "frame"),
            ("seed too large", ["--seed", "4294967296", "--data", TEST_DATA] + out, "seed"),
            ("zero width", good + ["--size", "0x240"] + out, "width"),
            ("too high", good + ["--size", "320x4097"] + out, "height"),
            ("size without height", good + ["--size", "320x"] + out, "height"),
            ("size without cross", good + ["--size", "320"] + out, "WxH"),
            ("negative size", good + ["--size", "-1x5"] + out, "width"),
            ("count zero", good + ["--count", "0"] + out, "count"),
            ("frame twice", good + ["--frame", "1", "--frame", "2"] + out, "twice"),
            ("blits negative", good + ["--blits", "-1"] + out, "blits out of range (0 to 2147483647): -1"),
            ("blits not a number", good + ["--blits", "ten"] + out, "blits is not a decimal number: 'ten'"),
            ("blits empty", good + ["--blits", ""] + out, "blits is not a decimal number: ''"),
            ("blits a lone minus", good + ["--blits", "-"] + out, "blits is not a decimal number"),
            ("blits past 32 bits", good + ["--blits", "2147483648"] + out, "blits out of range"),
            ("blits far past a long", good + ["--blits", "99999999999999999999"] + out, "blits out of range"),
            ("blits negative in a run", good + ["--blits", "-5", "--count", "3"] + out, "blits out of range"),
            ("blits twice", good + ["--blits", "1", "--blits", "2"] + out, "twice"),
            ("blits without its value", good + out + ["--blits"], "missing value"),
            ("rows without a dash", good + ["--rows", "12"] + out, "--rows wants FIRST-LAST, got '12'"),
            ("rows empty", good + ["--rows", ""] + out, "--rows wants FIRST-LAST, got ''"),
            ("rows without a first", good + ["--rows", "-5"] + out, "first row is not a decimal number: ''"),
            ("rows without a last", good + ["--rows", "5-"] + out, "last row is not a decimal number: ''"),
            ("rows not numbers", good + ["--rows", "a-b"] + out, "first row is not a decimal number: 'a'"),
            ("rows with two dashes", good + ["--rows", "1-2-3"] + out, "last row is not a decimal number: '2-3'"),
            ("rows past the map", good + ["--rows", "0-1024"] + out, "last row out of range (0 to 1023): 1024"),
            ("rows all past the map", good + ["--rows", "1024-1030"] + out,
             "first row out of range (0 to 1023): 1024"),
            ("rows backwards", good + ["--rows", "12-3"] + out,
             "--rows 12-3 runs backwards: FIRST must not be past LAST"),
            ("rows given twice", good + ["--rows", "0-1", "--rows", "0-1"] + out, "--rows given twice"),
            ("mark unknown", good + ["--mark", "grid"] + out, "--mark wants points, sprites or points,sprites, got 'grid'"),
            ("mark empty", good + ["--mark", ""] + out, "--mark wants"),
            ("mark a trailing comma", good + ["--mark", "points,"] + out, "--mark wants"),
            ("mark upper case", good + ["--mark", "Points"] + out, "--mark wants"),
            ("mark names one twice", good + ["--mark", "sprites,points,sprites"] + out, "names sprites twice"),
            ("mark given twice", good + ["--mark", "points", "--mark", "sprites"] + out, "twice"),
            ("key neither on nor off", good + ["--key", "no"] + out, "--key wants on or off, got 'no'"),
            ("key empty", good + ["--key", ""] + out, "--key wants on or off"),
            ("panel upper case", good + ["--panel", "ON"] + out, "--panel wants on or off, got 'ON'"),
            ("panel given twice", good + ["--panel", "on", "--panel", "on"] + out, "twice"),
            ("panel without its value", good + out + ["--panel"], "missing value"),
            ("panel without a font", good + ["--panel", "on"] + out, "font"),
        ]
        for name, args, says in cases:
            with self.subTest(name):
                self.assert_refused(args, says)

    def test_sizes_that_leave_the_panel_no_pixel(self):
        good = ["--map", os.path.join(GOLDEN_DIR, "sprites.map"), "--data", os.path.join(SOURCE_DIR, "data")]
        # The panel keeps 16 pixels from each side, and from the middle and the bottom.
        cases = [
            ("one too narrow", "32x240"),
            ("one too low", "320x65"),
            ("both", "32x65"),
            ("the smallest frame", "1x1"),
        ]
        for name, size in cases:
            with self.subTest(name):
                result = self.run_tool(*good, "--size", size, "--panel", "on", "--out", self.path("x.bmp"))
                self.assertEqual((result.returncode, result.stderr.decode()), (2, "q47-render: --panel on needs "
                                 f"--size 33x66 or larger, for a panel of a pixel at least; got {size}\n"))
                self.assertEqual(os.listdir(self.scratch), [], "output left behind")
                self.render(*good, "--size", size, "--out", self.path("x.bmp"))  # drawn without the panel
                os.remove(self.path("x.bmp"))

    def test_bad_inputs(self):
        short_map = self.write("short.map", "ff:ff " * 15 + "ff:ff\n")
        bad_cell = self.write("bad.map", ("ff:ff " * 15 + "zz:ff\n") * 1024)
        few_draws = self.write("few.txt", "1 2 3")
        bad_draws = self.write("baddraws.txt", "1 two 3")
        os.mkdir(self.path("empty"))
        os.makedirs(self.path("text/images"))
        self.write("text/images/Torvi070930-7.png", "not a picture")
        inputs = ["short.map", "bad.map", "few.txt", "baddraws.txt", "empty", "text"]
        sprites = os.path.join(GOLDEN_DIR, "sprites.map")
        out = ["--out", self.path("x.bmp")]
        cases = [
            ("missing map file", ["--map", self.path("none.map"), "--data", TEST_DATA] + out, "none.map"),
            ("map file is a folder", ["--map", self.path("empty"), "--data", TEST_DATA] + out, "empty"),
            ("too few rows", ["--map", short_map, "--data", TEST_DATA] + out, "short.map"),
            ("malformed cell", ["--map", bad_cell, "--data", TEST_DATA] + out, "bad.map"),
            ("draws run out", ["--draws", few_draws, "--data", TEST_DATA] + out, "ran out"),
            ("malformed draws", ["--draws", bad_draws, "--data", TEST_DATA] + out, "baddraws.txt"),
            ("no tileset", ["--map", sprites, "--data", self.path("empty")] + out, "tileset"),
            ("tileset not a picture", ["--map", sprites, "--data", self.path("text")] + out, "tileset"),
            ("output folder missing", ["--map", sprites, "--data", TEST_DATA, "--out",
                                       self.path("no/such/dir.bmp")], "cannot write"),
            ("PNG folder missing", ["--map", sprites, "--data", TEST_DATA, "--out",
                                    self.path("no/such/dir.png")], "cannot write"),
        ]
        for name, args, says in cases:
            with self.subTest(name):
                self.assert_refused(args, says, leaves=inputs)

    def test_a_run_that_fails_half_way_removes_the_frames_it_wrote(self):
        os.mkdir(self.path("run-0002.bmp"))  # a folder where the third frame should go
        sprites = os.path.join(GOLDEN_DIR, "sprites.map")
        self.assert_refused(["--map", sprites, "--data", TEST_DATA, "--count", "4", "--out", self.path("run.bmp")],
                            "run-0002.bmp", leaves=["run-0002.bmp"])

    def test_a_png_run_that_fails_half_way_removes_the_frames_it_wrote(self):
        os.mkdir(self.path("run-0001.png"))
        sprites = os.path.join(GOLDEN_DIR, "sprites.map")
        self.assert_refused(["--map", sprites, "--data", TEST_DATA, "--count", "3", "--scale", "2",
                             "--out", self.path("run.png")], "run-0001.png", leaves=["run-0001.png"])

    def test_a_failed_write_removes_an_older_file_of_that_name_too(self):
        self.write("old.bmp", "an older picture")
        sprites = os.path.join(GOLDEN_DIR, "sprites.map")
        self.assert_refused(["--map", sprites, "--data", self.path("missing"), "--out", self.path("old.bmp")],
                            "tileset", leaves=["old.bmp"])
        self.assertEqual(self.read("old.bmp"), b"an older picture", "a run that wrote nothing must not delete")


if __name__ == "__main__":
    unittest.main()

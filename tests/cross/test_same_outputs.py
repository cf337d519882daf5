"""The tools built for another CPU (arm64, 32-bit armhf, or big-endian s390x) and run under qemu-user give the same
output as the machine's own build, byte for byte: standard output, standard error, exit status and every
file written, over seeds, frame counters (negative ones and the map's wrap among them), sizes, --scale,
--map and --draws, and tilesets in other pixel formats and key colours. Both builds run on the same SDL
1.2 library, since classic SDL and sdl12-compat write different BMP files: the machine's own library of
that name (tests/system/sdl_library.py) and the sysroot's (sysroot_sdl.py), each told by its version.

Environment: Q47_BUILD_DIR (the machine's build), Q47_CROSS_BUILD_DIR, Q47_CROSS_ARCH, Q47_SYSROOT,
Q47_SOURCE_DIR, Q47_SDL_LIBRARY (classic or compat)."""

import io
import os
import random
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from PIL import Image, ImageChops

import sysroot_sdl
from sysroot_sdl import sdl_library

SOURCE_DIR = os.environ["Q47_SOURCE_DIR"]
NATIVE_DIR = os.environ["Q47_BUILD_DIR"]
CROSS_DIR = os.environ["Q47_CROSS_BUILD_DIR"]
ARCH = os.environ["Q47_CROSS_ARCH"]
SYSROOT = os.environ["Q47_SYSROOT"]
LIBRARY = os.environ.get("Q47_SDL_LIBRARY", "classic")
CROSS_RUN = os.path.join(SOURCE_DIR, "ports", "other-cpus", "run.sh")
ARCHITECTURES = os.path.join(SOURCE_DIR, "ports", "other-cpus", "architectures.txt")
TILESET = os.path.join(SOURCE_DIR, "data", "images", "Torvi070930-7.png")
# A key colour whose red and blue differ, so that bytes read in the wrong order give another colour.
ODD_KEY = (255, 0, 128)

SEEDS = ["0", "1", "12345", "4294967295", "0x9E3779B9"]
# Values at and past the widths of a 32-bit machine's long and size_t, where a narrower read would wrap:
# 2^32 - 1 fits an unsigned 32-bit value, 2^32 and 2^32 + 1 wrap to 0 and 1, 2^64 + 1 to 1 in 64 bits.
WIDE_VALUES = ["4294967295", "4294967296", "4294967297", "0xFFFFFFFF", "0x100000000", "18446744073709551617"]
# The map.tmx attributes changed in a written map, as (name, old, new): the largest values the reader
# takes, and the next ones. Tiles must be 32 x 16 but may be stated as large as 4096; a size up to the
# largest int is read and then found not to be the map's; firstgids run up to the gid's 28 bits.
TMX_EDITS = [
    ("tilewidth 4096", 'tilewidth="32"', 'tilewidth="4096"'),
    ("tilewidth 4097", 'tilewidth="32"', 'tilewidth="4097"'),
    ("width 2147483647", 'width="16"', 'width="2147483647"'),
    ("width 2147483648", 'width="16"', 'width="2147483648"'),
    ("width 4294967312", 'width="16"', 'width="4294967312"'),
    ("height 4294968320", 'height="1024"', 'height="4294968320"'),
    ("firstgid 268435455", 'firstgid="1"', 'firstgid="268435455"'),
    ("firstgid 268435456", 'firstgid="1"', 'firstgid="268435456"'),
    ("firstgid 4294967297", 'firstgid="1"', 'firstgid="4294967297"'),
]
# The tileset whose pixels have partial alpha: the only one whose tiles the library blends.
TRANSLUCENT = "32-bit RGBA, translucent"
# Debian 13's SDL 1.2 (sdl12-compat 1.2.68 on SDL 2.32) blends a pixel of partial alpha by another routine
# on x86_64 than on arm64 and armhf, and they round apart: on arm64 2,407 of a frame's 76,800 pixels came
# out 1 or 2 levels off (armhf likewise), every other pixel and every other case exact. Debian 12's
# libraries blend alike on every CPU. The program blends nothing itself (SDL blits the tiles), so there
# the frames drawn from the translucent tileset are held to this window, pixel by pixel, in the same format
# and size; everything else stays byte for byte.
BLEND_APART_FROM = (1, 2, 68)
BLEND_WINDOW = 2
# The map is 1024 rows, one row every 16 frames: it wraps at 16384.
FRAMES = ["0", "37", "-1", "-16", "16383", "16384", "16400", "2147483647", "-2147483648"]


def architectures():
    """Debian architecture: (GNU triple, qemu-user emulator), from the table the cross build reads."""
    with open(ARCHITECTURES) as table:
        rows = [line.split() for line in table if line.strip() and not line.startswith("#")]
    return {name: (triple, emulator) for name, triple, _, emulator in rows}


TRIPLE, EMULATOR = architectures()[ARCH]


def environment(folder):
    """The environment of a run on the library named, whose folder LD_LIBRARY_PATH gives (None: the
    system's own)."""
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("LD_LIBRARY_PATH", None)
    if folder is not None:
        env["LD_LIBRARY_PATH"] = folder
    return env


SYSROOT_LIBRARIES = sysroot_sdl.installed(SYSROOT, TRIPLE)


def cross_folder():
    """The sysroot's folder of the library named; a library the sysroot does not have is an error, never
    a quiet fall-back to the other one."""
    if LIBRARY not in SYSROOT_LIBRARIES:
        raise RuntimeError("no %s SDL 1.2 in the sysroot %s; it has %s" % (LIBRARY, SYSROOT,
                                                                       ", ".join(SYSROOT_LIBRARIES)))
    return SYSROOT_LIBRARIES[LIBRARY][0]


def blends_apart():
    """Whether the library named is one that blends partial alpha apart on x86_64 and on this CPU."""
    return LIBRARY == sdl_library.COMPAT and SYSROOT_LIBRARIES[LIBRARY][1] >= BLEND_APART_FROM


NATIVE_ENV = sdl_library.environment(environment(None), LIBRARY)
# The emulated program's loader is given the folder by its path in the sysroot: qemu-arm 7.2 does not map
# the sysroot into the statx calls with which the loader checks each folder of the path.
CROSS_ENV = environment(cross_folder())


def native(tool):
    return [os.path.join(NATIVE_DIR, "tools", tool)]


def emulated(tool):
    return [CROSS_RUN, ARCH, SYSROOT, os.path.join(CROSS_DIR, "tools", tool)]


def run(command, arguments, env, folder):
    """(status, stdout, stderr, {file name: bytes}) of one run in an empty folder of its own."""
    os.makedirs(folder)
    result = subprocess.run(command + arguments, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=600)
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return result.returncode, result.stdout, result.stderr, files


def make_tilesets(parent):
    """{name: data folder}: the shipped tileset, and the same pictures in other pixel formats and with
    a key colour whose red and blue differ."""
    shipped = Image.open(TILESET)
    variants = {"shipped 8-bit": shipped}
    key = shipped.convert("RGB").getpixel((0, 0))

    def rekeyed(picture):
        pixels = picture.load()
        for y in range(picture.height):
            for x in range(picture.width):
                if pixels[x, y][:3] == key:
                    pixels[x, y] = ODD_KEY + pixels[x, y][3:]
        return picture

    def translucent(picture):
        """The key colour fully transparent, and every seventh other pixel at alpha 160."""
        pixels = picture.load()
        for y in range(picture.height):
            for x in range(picture.width):
                if pixels[x, y][:3] == ODD_KEY:
                    pixels[x, y] = ODD_KEY + (0,)
                elif (x + y * picture.width) % 7 == 0:
                    pixels[x, y] = pixels[x, y][:3] + (160,)
        return picture

    assert ODD_KEY not in [c[1] for c in shipped.convert("RGB").getcolors(1 << 16)]
    palette = shipped.getpalette()
    index = shipped.getpixel((0, 0))
    palette[3 * index:3 * index + 3] = list(ODD_KEY)
    eight = shipped.copy()
    eight.putpalette(palette)
    variants["8-bit, key 255,0,128"] = eight
    variants["24-bit"] = shipped.convert("RGB")
    variants["24-bit, key 255,0,128"] = rekeyed(shipped.convert("RGB"))
    variants["32-bit RGBA, key 255,0,128"] = rekeyed(shipped.convert("RGBA"))
    variants[TRANSLUCENT] = translucent(rekeyed(shipped.convert("RGBA")))
    folders = {}
    for number, (name, picture) in enumerate(variants.items()):
        folder = os.path.join(parent, "data-%d" % number)
        os.makedirs(os.path.join(folder, "images"))
        picture.save(os.path.join(folder, "images", "Torvi070930-7.png"))
        folders[name] = folder
    return folders


def map_cases():
    cases = [("map seed " + seed, ["--seed", seed]) for seed in SEEDS]
    cases.append(("map bad seed", ["--seed", "-1"]))
    cases.append(("map draws", ["--draws", "DRAWS"]))
    cases.append(("map draws that run out", ["--draws", "SHORT_DRAWS"]))
    for value in WIDE_VALUES:
        cases.append(("map seed " + value, ["--seed", value]))
        cases.append(("map draws starting " + value, ["--draws", "DRAWS " + value]))
    for name, _, _ in TMX_EDITS:
        cases.append(("map tmx " + name, ["--map", "TMX " + name]))
    return cases


def render_cases(tilesets):
    cases = []
    for seed in SEEDS[:3]:
        for frame in FRAMES:
            cases.append(("render seed %s frame %s" % (seed, frame),
                          ["--seed", seed, "--frame", frame, "--out", "f.png"]))
    for size in ["1x1", "333x77", "31x500", "640x480"]:
        for scale in ["1", "3"]:
            cases.append(("render size %s scale %s" % (size, scale),
                          ["--seed", "12345", "--frame", "-16", "--size", size, "--scale", scale, "--out", "f.png"]))
    for out in ["f.bmp", "f.png"]:
        cases.append(("render --map, %s, 3 frames" % out,
                      ["--map", "MAP", "--frame", "16382", "--count", "3", "--scale", "2", "--out", out]))
        cases.append(("render --draws, %s" % out, ["--draws", "DRAWS", "--frame", "-1", "--out", out]))
    cases.append(("render --map of the test fixture", ["--map", os.path.join(
        SOURCE_DIR, "tests", "golden", "render", "sprites.map"), "--frame", "37", "--out", "f.png"]))
    cases.append(("render bad size", ["--seed", "1", "--size", "0x5", "--out", "f.png"]))
    # The largest frame and enlargement, and values past what an int, a long or a size_t of 32 bits holds.
    for size, scale in [("4096x4096", "1"), ("512x512", "8"), ("4096x1", "1"), ("1x4096", "1")]:
        cases.append(("render largest size %s scale %s" % (size, scale),
                      ["--seed", "7", "--frame", "-1", "--size", size, "--scale", scale, "--out", "f.png"]))
    for option, value in [("--size", "4097x1"), ("--size", "4096x1"), ("--scale", "9"), ("--frame", "2147483648"),
                          ("--count", "10001")] + [(o, v) for o in ("--frame", "--scale", "--count")
                                                  for v in WIDE_VALUES] + \
                         [("--size", v + "x1") for v in WIDE_VALUES] + [("--size", "1x" + v) for v in WIDE_VALUES]:
        arguments = ["--seed", "7", option, value, "--out", "f.png"]
        if option == "--size" and value == "4096x1":
            arguments += ["--scale", "2"]  # a picture past 4096 a side
        cases.append(("render %s %s" % (option, value), arguments))
    for name, folder in tilesets.items():
        for frame in ["0", "-2147483648", "16384"]:
            for out in ["f.png", "f.bmp"]:
                cases.append(("render tileset %s frame %s %s" % (name, frame, out),
                              ["--seed", "4294967295", "--frame", frame, "--data", folder, "--out", out]))
    return cases


class SameOutputsAsTheMachinesOwnBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="q47-cross-")
        scratch = cls.scratch.name
        rng = random.Random(47)
        cls.files = {"DRAWS": os.path.join(scratch, "draws.txt"), "SHORT_DRAWS": os.path.join(scratch, "short.txt"),
                     "MAP": os.path.join(scratch, "seed.map")}
        draws = [rng.getrandbits(32) for _ in range(200000)]
        with open(cls.files["DRAWS"], "w") as f:
            f.write("\n".join(str(d) for d in draws))
        with open(cls.files["SHORT_DRAWS"], "w") as f:
            f.write("\n".join(str(d) for d in draws[:500]))
        for value in WIDE_VALUES:
            cls.files["DRAWS " + value] = os.path.join(scratch, "draws-%s.txt" % value)
            with open(cls.files["DRAWS " + value], "w") as f:
                f.write("\n".join([value] + [str(d) for d in draws[1:]]))
        cls.files.update(cls.make_tmx_edits(os.path.join(scratch, "tmx")))
        made = subprocess.run(native("q47-map") + ["--seed", "777"], env=NATIVE_ENV, capture_output=True, check=True)
        with open(cls.files["MAP"], "wb") as f:
            f.write(made.stdout)
        cls.tilesets = make_tilesets(scratch)

    @staticmethod
    def make_tmx_edits(folder):
        """{"TMX name": path}: a map written by the machine's own q47-map, with one attribute changed each,
        beside the tilesets it names."""
        written = subprocess.run(native("q47-map") + ["--seed", "1", "--tmx", folder, "--data",
                                                      os.path.join(SOURCE_DIR, "data")],
                                 env=NATIVE_ENV, capture_output=True, timeout=120)
        assert written.returncode == 0, written.stderr
        with open(os.path.join(folder, "map.tmx")) as f:
            text = f.read()
        edits = {}
        for number, (name, old, new) in enumerate(TMX_EDITS):
            assert old in text, old
            edits["TMX " + name] = os.path.join(folder, "edit-%d.tmx" % number)
            with open(edits["TMX " + name], "w") as f:
                f.write(text.replace(old, new, 1))
        return edits

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def arguments(self, arguments):
        return [self.files.get(a, a) for a in arguments]

    def test_both_builds_load_the_library_named(self):
        """Each build's loader takes the library named, told by its version: on Debian 13 the sdl12-compat
        folder holds the same library as the system's own, so a folder says nothing."""
        # Given to the emulated loader alone: the emulator's own start would take it too.
        traces = {
            "x86_64": subprocess.run(native("q47-render"), env=dict(NATIVE_ENV, LD_TRACE_LOADED_OBJECTS="1"),
                                     capture_output=True, text=True, timeout=120),
            ARCH: subprocess.run([EMULATOR, "-L", SYSROOT, "-E", "LD_TRACE_LOADED_OBJECTS=1"] +
                                 emulated("q47-render")[3:], env=CROSS_ENV, capture_output=True, text=True,
                                 timeout=120),
        }
        # The emulated loader names a file of the sysroot by its path there, or by its path on the target.
        kinds = {
            "x86_64": sdl_library.library_at,
            ARCH: lambda path: sysroot_sdl.library_at(
                SYSROOT, path if path.startswith(SYSROOT + "/") else os.path.join(SYSROOT, path.lstrip("/"))),
        }
        for build, trace in traces.items():
            with self.subTest(build):
                self.assertEqual(trace.returncode, 0, trace.stderr)
                loaded = [line.split(" => ", 1)[1].split(" (")[0] for line in trace.stdout.splitlines()
                          if line.strip().startswith(sdl_library.SONAME + " => ")]
                self.assertEqual(len(loaded), 1, trace.stdout)
                self.assertEqual(kinds[build](loaded[0]), LIBRARY, loaded[0])

    def compare(self, tool, cases):
        def both(numbered):
            number, (_, arguments) = numbered
            arguments = self.arguments(arguments)
            base = os.path.join(self.scratch.name, "%s-%d" % (tool, number))
            return (run(native(tool), arguments, NATIVE_ENV, base + "-native"),
                    run(emulated(tool), arguments, CROSS_ENV, base + "-" + ARCH))

        with ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(both, enumerate(cases)))
        for (name, _), (expected, got) in zip(cases, results):
            with self.subTest("%s %s: %s" % (ARCH, LIBRARY, name)):
                self.assertEqual(got[0], expected[0], "exit status")
                self.assertEqual(got[1], expected[1], "standard output")
                self.assertEqual(got[2], expected[2], "standard error")
                self.assertEqual(sorted(got[3]), sorted(expected[3]), "files written")
                for file_name in expected[3]:
                    if TRANSLUCENT in name and blends_apart():
                        self.assertWithinBlendWindow(got[3][file_name], expected[3][file_name], file_name)
                        continue
                    self.assertTrue(got[3][file_name] == expected[3][file_name],
                                    "%s differs (%d and %d bytes)" % (file_name, len(got[3][file_name]),
                                                                       len(expected[3][file_name])))
        print("%s %s: %d %s cases compared" % (ARCH, LIBRARY, len(cases), tool))

    def assertWithinBlendWindow(self, got, expected, file_name):
        got_picture, expected_picture = (Image.open(io.BytesIO(data)) for data in (got, expected))
        self.assertEqual((got_picture.mode, got_picture.size), (expected_picture.mode, expected_picture.size))
        difference = ImageChops.difference(got_picture.convert("RGBA"), expected_picture.convert("RGBA"))
        largest = max(high for _, high in difference.getextrema())
        self.assertLessEqual(largest, BLEND_WINDOW, "%s: a channel %d levels apart" % (file_name, largest))

    def test_q47_map(self):
        self.compare("q47-map", map_cases())

    def test_q47_render(self):
        self.compare("q47-render", render_cases(self.tilesets))


if __name__ == "__main__":
    unittest.main()

"""The Windows build under Wine: the zip that ports/windows/build.sh writes, unpacked and run in a fresh
Wine prefix inside a private Xvfb, checked against the Linux build's own tools. A missing Wine, zip or
Linux build is a failure, never a skip."""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))

from q47harness import Xvfb, BUILD_DIR, SOURCE_DIR  # noqa: E402
from test_q47_map import draws_text  # noqa: E402
from test_q47_render import read_bmp, read_png_rgb  # noqa: E402
from test_shell import PANEL, TEXT_LINES, MAP_ABOVE_PANEL, WATCHED_FRAMES, brightness, mean_brightness  # noqa: E402

WINDOWS_BUILD_DIR = os.environ.get("Q47_WINDOWS_BUILD_DIR", os.path.join(SOURCE_DIR, "build-windows"))
WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
# Wine starts a program in a second or two; a loaded machine may take much longer.
PATIENCE = 90.0
LIBRARY_DLLS = ["SDL.dll", "SDL_image.dll", "SDL_ttf.dll", "SDL_mixer.dll", "SDL_net.dll", "libfreetype-6.dll",
                "libpng16-16.dll", "zlib1.dll", "libogg-0.dll", "libvorbis-0.dll", "libvorbisfile-3.dll"]
PROGRAMS = ["q47.exe", "q47-map.exe", "q47-render.exe"]

wine = None  # the module's Wine: its Xvfb, prefix and unpacked zip, made once in setUpModule


class Wine:
    """One private Xvfb, one fresh Wine prefix in a scratch folder, and the zip unpacked beside it."""

    def __init__(self):
        for tool in (WINE, WINESERVER):
            if not os.access(tool, os.X_OK):
                raise RuntimeError(f"Wine is not installed: no {tool} (Debian package wine64)")
        zips = [name for name in os.listdir(WINDOWS_BUILD_DIR) if name.endswith("-windows-x86_64.zip")]
        if len(zips) != 1:
            raise RuntimeError(f"expected one Windows zip in {WINDOWS_BUILD_DIR}, found {zips}")
        self.zip_path = os.path.join(WINDOWS_BUILD_DIR, zips[0])
        self.scratch = tempfile.mkdtemp(prefix="q47-wine-")
        self.xvfb = None
        try:
            with zipfile.ZipFile(self.zip_path) as archive:
                archive.extractall(os.path.join(self.scratch, "unpacked"))
            self.folder = os.path.join(self.scratch, "unpacked", zips[0][:-len(".zip")])
            self.prefix = os.path.join(self.scratch, "prefix")
            self.xvfb = Xvfb()
            self.boot_prefix()
        except BaseException:
            self.close()  # a failed setUpModule has no tearDownModule
            raise

    def boot_prefix(self):
        """A persistent wineserver, and the prefix booted under it with Wine's own services.

        The services (services.exe, winedevice.exe, explorer.exe …) inherit the standard streams of the
        process that starts them. Were the server to end between tests, each test's program would start
        them again: its pipes would stay open until they end, and a message of theirs (a winedevice.exe
        fault as the server shuts down) would land in that program's standard error. So they start once,
        here, writing to a log of their own, and live until close()."""
        os.makedirs(self.prefix)
        subprocess.run([WINESERVER, "-p"], env=self.env(), timeout=60, check=True)
        self.services_log = os.path.join(self.scratch, "wine-services.log")
        with open(self.services_log, "wb") as log:
            booted = subprocess.run([WINE, "wineboot", "-i"], env=self.env(), stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log, timeout=600)
        if booted.returncode != 0:
            with open(self.services_log, "rb") as log:
                raise RuntimeError(f"wineboot -i failed ({booted.returncode}): {log.read()[-2000:]!r}")

    def env(self, **extra):
        return self.xvfb.env(WINEPREFIX=self.prefix, WINEDEBUG="-all", **extra)

    def program(self, name):
        return os.path.join(self.folder, name)

    def start(self, name, *args, cwd=None):
        return subprocess.Popen([WINE, self.program(name), *args], cwd=cwd or self.folder, env=self.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, name, *args, cwd=None, stdin=b""):
        """Runs a program to its end; gives (status, stdout, stderr)."""
        result = subprocess.run([WINE, self.program(name), *args], cwd=cwd or self.folder, env=self.env(),
                                input=stdin, capture_output=True, timeout=PATIENCE * 4)
        return result.returncode, result.stdout, result.stderr

    def close(self):
        if self.xvfb is not None:
            subprocess.run([WINESERVER, "-k"], env=self.env(), capture_output=True, timeout=60)
            self.xvfb.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


def setUpModule():
    global wine
    wine = Wine()


def tearDownModule():
    if wine is not None:
        wine.close()


def linux_tool(name, *args, cwd=None, stdin=b""):
    result = subprocess.run([os.path.join(BUILD_DIR, "tools", name), *args], cwd=cwd, input=stdin,
                            capture_output=True, timeout=300)
    return result.returncode, result.stdout, result.stderr


def windows_lines(text):
    """Windows text output has CR LF line ends; the same text with LF, after checking that every line has CR."""
    lines = text.split(b"\n")
    assert all(line.endswith(b"\r") for line in lines[:-1]), text[:200]
    return text.replace(b"\r\n", b"\n")


def write_file(folder, name, content):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    return path


def read_icon_group(data):
    """The images of an .ico file: (width, height, colour count, bits per pixel, image bytes) each."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon file"
    images = []
    for index in range(count):
        width, height, colours, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * index)
        images.append((width or 256, height or 256, colours, bits, data[offset:offset + size]))
    return sorted(images)


class Package(unittest.TestCase):
    def test_the_zip_holds_one_folder_with_the_programs_their_dlls_the_data_and_the_licences(self):
        with zipfile.ZipFile(wine.zip_path) as archive:
            names = archive.namelist()
        top = {name.split("/")[0] for name in names}
        self.assertEqual(top, {os.path.basename(wine.folder)})
        self.assertRegex(os.path.basename(wine.folder), r"^q47-\d+\.\d+\.\d+-windows-x86_64$")
        files = set(os.listdir(wine.folder))
        self.assertEqual(sorted(f for f in files if f.endswith((".exe", ".dll"))), sorted(PROGRAMS + LIBRARY_DLLS))
        self.assertFalse({"stdout.txt", "stderr.txt"} & files)
        # data/ as in the repository, byte for byte
        expected = subprocess.run(["diff", "-r", os.path.join(SOURCE_DIR, "data"), os.path.join(wine.folder, "data")],
                                  capture_output=True)
        self.assertEqual(expected.returncode, 0, expected.stdout.decode(errors="replace"))
        licences = os.path.join(wine.folder, "licences")
        zlib_licence = "Altered source versions must be plainly marked as such"
        for library, must_say in [("q47", zlib_licence), ("SDL", "GNU LESSER GENERAL PUBLIC LICENSE"), ("SDL_image", zlib_licence),
                                  ("SDL_ttf", zlib_licence), ("SDL_mixer", zlib_licence), ("SDL_net", zlib_licence),
                                  ("freetype", "FreeType License"), ("libpng", "PNG Reference Library"),
                                  ("zlib", "Jean-loup Gailly"), ("libogg", "Xiph.org Foundation"),
                                  ("libvorbis", "Xiph.org Foundation"), ("gcc-runtime", "GCC RUNTIME LIBRARY EXCEPTION"),
                                  ("mingw-w64", "mingw-w64")]:
            with self.subTest(library=library):
                folder = os.path.join(licences, library)
                text = ""
                for name in os.listdir(folder):
                    with open(os.path.join(folder, name), errors="replace") as f:
                        text += f.read()
                self.assertIn(" ".join(must_say.lower().split()), " ".join(text.lower().split()))

    def test_the_executable_carries_the_icon_group_of_q47_ico(self):
        scratch = tempfile.mkdtemp(prefix="q47-icon-")
        self.addCleanup(shutil.rmtree, scratch)
        listed = subprocess.run(["wrestool", "--list", "--type=group_icon", wine.program("q47.exe")],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(len(listed.strip().splitlines()), 1, listed)
        subprocess.run(["wrestool", "--extract", "--type=group_icon", "--output=" + scratch, wine.program("q47.exe")],
                       check=True)
        [extracted] = [os.path.join(scratch, f) for f in os.listdir(scratch)]
        shipped = os.path.join(SOURCE_DIR, "packaging", "icons", "q47.ico")
        # icotool's own reading of the extracted group: a 32 x 32 and a 16 x 16 image of 4 bits per pixel
        icotool = subprocess.run(["icotool", "--list", extracted], capture_output=True, text=True, check=True).stdout
        sizes = sorted((int(part.split("=")[1]) for line in icotool.splitlines() for part in line.split()
                        if part.startswith("--width=")))
        self.assertEqual(sizes, [16, 32], icotool)
        self.assertEqual(icotool.count("--bit-depth=4"), 2, icotool)
        with open(extracted, "rb") as f, open(shipped, "rb") as g:
            self.assertEqual(read_icon_group(f.read()), read_icon_group(g.read()))
        # the other programs carry no icon
        for tool in ("q47-map.exe", "q47-render.exe"):
            listed = subprocess.run(["wrestool", "--list", "--type=group_icon", wine.program(tool)],
                                    capture_output=True, text=True).stdout
            self.assertEqual(listed.strip(), "", tool)


class Program(unittest.TestCase):
    def start_and_find_window(self, cwd=None):
        process = wine.start("q47.exe", cwd=cwd)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        # Not through find_window's own process check, which looks for Linux's SDL library: this process
        # runs the zip's SDL.dll inside Wine.
        deadline, window = time.monotonic() + PATIENCE, None
        while window is None and process.poll() is None and time.monotonic() < deadline:
            window = wine.xvfb.find_window(timeout=1.0)
        if window is None:
            process.kill()
            out, err = process.communicate()
            self.fail(f"no q47 window; status {process.returncode}, stdout {out!r}, stderr {err!r}")
        return process, window

    def expect_clean_end(self, process):
        out, err = process.communicate(timeout=PATIENCE)
        self.assertEqual((process.returncode, out, err), (0, b"", b""))
        self.assertEqual(wine.xvfb.find_window(timeout=0.5), None, "the window outlived the program")

    def test_the_window_is_320_by_240_titled_q47_shows_the_panel_scrolls_and_closes_on_request(self):
        process, window = self.start_and_find_window()
        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (320, 240))
        self.assertEqual(window.get_wm_name(), "q47")
        self.assertEqual(wine.xvfb.watch_frames(window, process, WATCHED_FRAMES, PATIENCE), WATCHED_FRAMES)
        first = wine.xvfb.screenshot(window)
        panel, above = mean_brightness(first, PANEL), mean_brightness(first, MAP_ABOVE_PANEL)
        self.assertGreater(panel, above + 40, f"panel {panel:.0f} is not brighter than the map {above:.0f}")
        self.assertGreaterEqual(min(first.getpixel((PANEL[0] + 2, PANEL[3] - 3))), 190)
        for line in TEXT_LINES:
            dark = [p for p in first.crop(line).getdata() if brightness(p) < 100]
            self.assertGreater(len(dark), 30, f"no text in {line}")
        first.save(os.path.join(wine.scratch, "window.png"))
        # A row scrolls by every 16 frames: 32 frames later the map has moved, the panel has not.
        self.assertEqual(wine.xvfb.watch_frames(window, process, 32, PATIENCE), 32)
        second = wine.xvfb.screenshot(window)
        self.assertNotEqual(first.crop(MAP_ABOVE_PANEL).tobytes(), second.crop(MAP_ABOVE_PANEL).tobytes(),
                            "the map did not scroll")
        wine.xvfb.request_close(window)
        self.expect_clean_end(process)

    def test_alt_f4_with_either_alt_ends_it_with_status_0(self):
        for alt in ("Alt_L", "Alt_R"):
            with self.subTest(alt=alt):
                process, window = self.start_and_find_window()
                wine.xvfb.xdotool("windowfocus", "--sync", str(window.id))
                try:
                    wine.xvfb.xdotool("keydown", alt, "keydown", "F4")
                    self.expect_clean_end(process)
                finally:
                    # Released even after the window is gone, so that no key stays held for the next test.
                    wine.xvfb.xdotool("keyup", "F4", "keyup", alt)

    def test_a_missing_data_file_gives_one_error_line_and_status_1_and_writes_no_file(self):
        for missing, message in [("sounds/Vostel_sarabando_mi.ogg", b"failed bgm"),
                                 ("images/Torvi070930-7.png", b"failed tile")]:
            with self.subTest(missing=missing):
                run_folder = tempfile.mkdtemp(prefix="q47-wine-run-")
                self.addCleanup(shutil.rmtree, run_folder)
                shutil.copytree(os.path.join(wine.folder, "data"), os.path.join(run_folder, "data"))
                os.remove(os.path.join(run_folder, "data", missing))
                status, out, err = wine.run("q47.exe", cwd=run_folder)
                self.assertEqual((status, out, err), (1, b"", b"Error: " + message + b"\r\n"))
                # SDL's own Windows entry would have sent the streams to files beside the program.
                for folder in (run_folder, wine.folder):
                    self.assertEqual({"stdout.txt", "stderr.txt"} & set(os.listdir(folder)), set(), folder)


class Tools(unittest.TestCase):
    """The Windows tools against the Linux build's: the same maps, the same pixels."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="q47-wine-tools-", dir=wine.scratch)
        self.addCleanup(shutil.rmtree, self.scratch)

    def test_q47_map_prints_the_linux_maps_for_seeds_and_a_draws_file(self):
        draws = random.Random(47).getrandbits
        draws_file = write_file(self.scratch, "draws.txt", draws_text([draws(32) for _ in range(60000)]))
        cases = [["--seed", "0"], ["--seed", "12345"], ["--seed", "4294967295"], ["--draws", "draws.txt"]]
        for args in cases:
            with self.subTest(args=args):
                expected = linux_tool("q47-map", *args, cwd=self.scratch)
                self.assertEqual(expected[0], 0, expected[2])
                status, out, err = wine.run("q47-map.exe", *args, cwd=self.scratch)
                self.assertEqual(status, 0, err)
                # the map byte for byte (standard output is binary); the count as a Windows text line
                self.assertEqual(out, expected[1])
                self.assertEqual(windows_lines(err), expected[2])
        with open(draws_file, "rb") as f:
            status, out, _ = wine.run("q47-map.exe", "--draws", "-", cwd=self.scratch, stdin=f.read())
        self.assertEqual((status, out), (0, linux_tool("q47-map", "--draws", draws_file)[1]))
        # a failure: status 2, one line
        status, out, err = wine.run("q47-map.exe", "--seed", "x", cwd=self.scratch)
        self.assertEqual((status, out, windows_lines(err).count(b"\n")), (2, b"", 1))

    def test_a_map_printed_by_q47_map_reads_back_into_q47_render(self):
        shutil.copytree(os.path.join(wine.folder, "data"), os.path.join(self.scratch, "data"))
        status, out, err = wine.run("q47-map.exe", "--seed", "7", cwd=self.scratch)
        self.assertEqual(status, 0, err)
        write_file(self.scratch, "map.txt", out)
        for source, name in [(["--map", "map.txt"], "from-map.bmp"), (["--seed", "7"], "from-seed.bmp")]:
            status, _, err = wine.run("q47-render.exe", *source, "--frame", "4000", "--out", name, cwd=self.scratch)
            self.assertEqual((status, err), (0, b""))
        with open(os.path.join(self.scratch, "from-map.bmp"), "rb") as f, \
                open(os.path.join(self.scratch, "from-seed.bmp"), "rb") as g:
            self.assertTrue(f.read() == g.read(), "the printed map draws another picture")

    def test_q47_map_writes_the_linux_tiled_map_and_both_tools_read_it_back(self):
        shutil.copytree(os.path.join(wine.folder, "data"), os.path.join(self.scratch, "data"))
        status, _, err = linux_tool("q47-map", "--seed", "12345", "--tmx", "linux", cwd=self.scratch)
        self.assertEqual(status, 0, err)
        status, _, err = wine.run("q47-map.exe", "--seed", "12345", "--tmx", "windows", cwd=self.scratch)
        self.assertEqual(status, 0, err)
        names = sorted(os.listdir(os.path.join(self.scratch, "linux")))
        self.assertEqual(sorted(os.listdir(os.path.join(self.scratch, "windows"))), names)
        for name in names:
            with open(os.path.join(self.scratch, "linux", name), "rb") as f, \
                    open(os.path.join(self.scratch, "windows", name), "rb") as g:
                self.assertTrue(f.read() == g.read(), f"{name} differs")
        status, out, err = wine.run("q47-map.exe", "--map", "windows/map.tmx", cwd=self.scratch)
        self.assertEqual((status, out), (0, linux_tool("q47-map", "--seed", "12345")[1]), err)
        for source, name in [(["--map", "windows/map.tmx"], "from-tmx.bmp"), (["--seed", "12345"], "from-seed.bmp")]:
            status, _, err = wine.run("q47-render.exe", *source, "--frame", "4000", "--out", name, cwd=self.scratch)
            self.assertEqual((status, err), (0, b""))
        with open(os.path.join(self.scratch, "from-tmx.bmp"), "rb") as f, \
                open(os.path.join(self.scratch, "from-seed.bmp"), "rb") as g:
            self.assertTrue(f.read() == g.read(), "the Tiled map draws another picture")

    def test_q47_render_draws_the_linux_pixels_over_seeds_frames_and_sizes(self):
        shutil.copytree(os.path.join(wine.folder, "data"), os.path.join(self.scratch, "data"))
        cases = [("1", "0", "320x240"), ("12345", "4000", "640x480"), ("4000000000", "-17", "97x333"),
                 ("7", "2147483646", "1x1"), ("12345", "16383", "320x240"), ("99", "123457", "1024x64")]
        for seed, frame, size in cases:
            with self.subTest(seed=seed, frame=frame, size=size):
                args = ["--seed", seed, "--frame", frame, "--size", size, "--count", "3"]
                status, _, err = linux_tool("q47-render", *args, "--out", "linux.bmp", cwd=self.scratch)
                self.assertEqual(status, 0, err)
                status, out, err = wine.run("q47-render.exe", *args, "--out", "windows.bmp", cwd=self.scratch)
                self.assertEqual((status, out, err), (0, b"", b""))
                for number in range(3):
                    linux = read_bmp(os.path.join(self.scratch, "linux-%04d.bmp" % number))
                    windows = read_bmp(os.path.join(self.scratch, "windows-%04d.bmp" % number))
                    self.assertEqual(windows[:2], linux[:2])
                    self.assertTrue(windows[2] == linux[2], f"frame {number}: the pixels differ")

    def test_q47_render_writes_the_linux_png_with_its_libpng(self):
        shutil.copytree(os.path.join(wine.folder, "data"), os.path.join(self.scratch, "data"))
        args = ["--seed", "12345", "--frame", "4000", "--size", "160x120", "--scale", "3"]
        status, _, err = linux_tool("q47-render", *args, "--out", "linux.png", cwd=self.scratch)
        self.assertEqual(status, 0, err)
        status, out, err = wine.run("q47-render.exe", *args, "--out", "windows.png", cwd=self.scratch)
        self.assertEqual((status, out, err), (0, b"", b""))
        linux = read_png_rgb(os.path.join(self.scratch, "linux.png"))
        windows = read_png_rgb(os.path.join(self.scratch, "windows.png"))
        self.assertEqual(windows[:2], (480, 360))
        self.assertTrue(windows == linux, "the pixels differ")


if __name__ == "__main__":
    unittest.main()

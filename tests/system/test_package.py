"""The Debian package that cpack builds from this build folder, checked as a distribution checks it (lintian,
AppStream, the man pages through groff), then unpacked into a scratch root: its dependencies, files, copyright
file, changelog and metainfo, the installed tools, and the installed launcher started in Xvfb."""

import configparser
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from PIL import Image

import sdl_library
from q47harness import BUILD_DIR, DATA_DIR, PATIENCE, SOURCE_DIR, Xvfb, finish, program_env

PREFIX = "usr"
GAMES = f"{PREFIX}/games"
LAUNCHER = f"{GAMES}/q47"
MAP_TOOL = f"{GAMES}/q47-map"
RENDER_TOOL = f"{GAMES}/q47-render"
COMMANDS = (LAUNCHER, MAP_TOOL, RENDER_TOOL)
PROGRAM = f"{PREFIX}/libexec/q47/q47"
DATA = f"{PREFIX}/share/games/q47/data"
DESKTOP_ENTRY = f"{PREFIX}/share/applications/q47.desktop"
MAN_DIR = f"{PREFIX}/share/man/man6"
DOC_DIR = f"{PREFIX}/share/doc/q47"
METAINFO_DIR = f"{PREFIX}/share/metainfo"
ICON_SIZES = (16, 32)
FONT_LICENCE = os.path.join(DATA_DIR, "fonts", "lumo2_8", "LICENCE")
TEST_TILESET_DATA = os.path.join(SOURCE_DIR, "tests", "golden", "render", "data")
# Every tool that the checks below run; a missing one fails the test rather than skipping it.
NEEDED_TOOLS = ("cpack", "dpkg-deb", "dpkg-parsechangelog", "lintian", "appstreamcli", "groff", "man",
                "desktop-file-validate", "objdump")

# The runtime package of each SDL 1.2 library the program links with, by the library's soname prefix.
SDL_RUNTIME_PACKAGES = {
    "libSDL-1.2.so": "libsdl1.2debian",
    "libSDL_image-1.2.so": "libsdl-image1.2",
    "libSDL_ttf-2.0.so": "libsdl-ttf2.0-0",
    "libSDL_mixer-1.2.so": "libsdl-mixer1.2",
    "libSDL_net-1.2.so": "libsdl-net1.2",
}

# What Debian 12's libsdl1.2-compat-shim, which puts sdl12-compat in the classic library's place, provides.
SHIM_PROVIDES = ("libsdl1.2debian", "1.2.15-1")


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def package_names(depends_field):
    """'libc6 (>= 2.34), libsdl1.2debian (>= 1.2.11) | x' -> {'libc6', 'libsdl1.2debian', 'x'}"""
    names = set()
    for alternative in re.split(r"[,|]", depends_field):
        name = alternative.strip().split(" ")[0].split(":")[0]
        if name:
            names.add(name)
    return names


def needed_libraries(elf_path):
    dump = run("objdump", "-p", elf_path, check=True).stdout
    return re.findall(r"^\s*NEEDED\s+(\S+)$", dump, re.MULTILINE)


def owning_package(soname):
    """The installed Debian package that ships the library with this soname."""
    cache = run("/sbin/ldconfig", "-p").stdout
    match = re.search(r"^\s*" + re.escape(soname) + r" \([^)]*\) => (\S+)$", cache, re.MULTILINE)
    if match is None:
        return None
    # With merged /usr, dpkg knows each file under only one of /lib and /usr/lib.
    path = os.path.realpath(match.group(1))
    candidates = {match.group(1), path, path.removeprefix("/usr"), "/usr" + path.removeprefix("/usr")}
    for candidate in sorted(candidates):
        owner = run("dpkg", "-S", candidate)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0].strip()
    return None


def licence_text(lines):
    """The licence of a LICENSE file or of a debian/copyright paragraph as one string of words, so that
    the two compare whatever their line breaks and their '.' for empty lines."""
    return " ".join(word for line in lines for word in line.split() if word != ".")


def deb822_paragraphs(text):
    """Each paragraph of a machine-readable copyright file as {field: [first line, continuation lines...]}."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")):
                fields[name].append(line.strip())
            else:
                name, _, value = line.partition(":")
                fields[name] = [value.strip()]
        paragraphs.append(fields)
    return paragraphs


def files_below(folder):
    found = set()
    for base, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(base, name), folder))
    return found


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in NEEDED_TOOLS if shutil.which(tool) is None]
        if missing:
            raise AssertionError(f"tools missing (scripts/packages-test.txt installs them): {missing}")
        cls.scratch = tempfile.mkdtemp(prefix="q47-package-")
        out = os.path.join(cls.scratch, "out")
        result = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out,
                     cwd=BUILD_DIR)
        if result.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise AssertionError(f"cpack failed:\n{result.stdout}\n{result.stderr}")
        cls.debs = [os.path.join(out, name) for name in os.listdir(out) if name.endswith(".deb")]
        cls.root = os.path.join(cls.scratch, "root")
        if len(cls.debs) == 1:
            subprocess.run(["dpkg-deb", "-x", cls.debs[0], cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertEqual(len(self.debs), 1, f"cpack made {self.debs}")
        self.deb = self.debs[0]

    def installed(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name, check=True).stdout.strip()

    def installed_elf_files(self):
        found = []
        for path in sorted(files_below(self.root)):
            with open(self.installed(path), "rb") as file:
                if file.read(4) == b"\x7fELF":
                    found.append(self.installed(path))
        return found

    def test_lintian_reports_no_error_and_no_warning(self):
        result = run("lintian", "--fail-on", "error,warning", self.deb)
        complaints = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(complaints, [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_copyright_file_is_machine_readable_and_covers_the_project_and_the_font(self):
        with open(self.installed(f"{DOC_DIR}/copyright"), encoding="utf-8") as file:
            header, *paragraphs = deb822_paragraphs(file.read())
        self.assertEqual(header["Format"], ["https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"])
        self.assertEqual(header["Upstream-Contact"], [self.field("Maintainer")])
        files = {" ".join(p["Files"]): p for p in paragraphs if "Files" in p}
        licences = {p["License"][0]: p["License"][1:] for p in paragraphs if "Files" not in p}
        self.assertEqual(set(files), {"*", "data/fonts/lumo2_8/*"})
        self.assertEqual(files["*"]["License"], ["Zlib"])
        for paragraph in files.values():
            with self.subTest(files=paragraph["Files"]):
                self.assertTrue(paragraph["Copyright"][0], "no copyright holder")
                self.assertIn(paragraph["License"][0], licences, "a licence named but not given in full")
        # The project's licence is the one in LICENSE, the font's the one that came with the font.
        with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as file:
            terms = re.search(r"This software is provided.*any source distribution\.", file.read(), re.DOTALL)
        project_licence = licence_text(terms.group(0).splitlines())
        self.assertEqual(licence_text(licences["Zlib"]), project_licence)
        font_licence_name = files["data/fonts/lumo2_8/*"]["License"][0]
        with open(FONT_LICENCE, encoding="utf-8") as file:
            self.assertIn(licence_text(licences[font_licence_name]), licence_text(file.read().splitlines()))

    def test_changelog_is_compressed_and_its_newest_entry_is_this_version_by_the_maintainer(self):
        path = self.installed(f"{DOC_DIR}/changelog.gz")
        with gzip.open(path, "rt", encoding="utf-8") as file:
            text = file.read()
        plain = os.path.join(self.scratch, "changelog")
        with open(plain, "w", encoding="utf-8") as file:
            file.write(text)
        parsed = {name: run("dpkg-parsechangelog", "-l", plain, "-S", name, check=True).stdout.strip()
                  for name in ("Source", "Version", "Maintainer")}
        self.assertEqual(parsed, {"Source": "q47", "Version": self.field("Version"),
                                  "Maintainer": self.field("Maintainer")})

    def test_every_command_has_a_man_page_that_formats_without_a_warning(self):
        pages = {name.removesuffix(".6.gz") for name in os.listdir(self.installed(MAN_DIR))}
        self.assertEqual(pages, {os.path.basename(command) for command in COMMANDS})
        for page in sorted(pages):
            with self.subTest(page=page):
                with gzip.open(self.installed(f"{MAN_DIR}/{page}.6.gz"), "rt", encoding="utf-8") as file:
                    source = file.read()
                title = page.upper().replace("-", "\\-")
                self.assertIn(f'.TH {title} 6 ', source)
                self.assertIn(f'"q47 {self.field("Version")}"', source)
                groff = subprocess.run(["groff", "-ww", "-z", "-man"], input=source, capture_output=True, text=True)
                self.assertEqual((groff.returncode, groff.stdout + groff.stderr), (0, ""))
                man = run("man", "--warnings", "-l", self.installed(f"{MAN_DIR}/{page}.6.gz"),
                          env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0", PAGER="cat"))
                self.assertEqual((man.returncode, man.stderr), (0, ""))
                self.assertIn(page, man.stdout)

    def test_metainfo_validates_and_names_the_installed_desktop_entry_licences_and_rating(self):
        names = os.listdir(self.installed(METAINFO_DIR))
        self.assertEqual(len(names), 1, names)
        path = self.installed(f"{METAINFO_DIR}/{names[0]}")
        # Strict: every note is a failure, but the one AppStream 0.16 (Debian 12) gives for the <developer>
        # tag that 1.0 (Debian 13) asks for and 0.16 does not know yet.
        result = run("appstreamcli", "validate", "--no-net", "--strict", path)
        before_1_0 = int(run("appstreamcli", "--version").stdout.split()[-1].split(".")[0]) < 1
        notes = re.findall(r"^[IWE]: .*$", result.stdout, re.MULTILINE)
        known = [note for note in notes if before_1_0 and re.fullmatch(r"I: [\w.]+:\d+: unknown-tag developer", note)]
        self.assertEqual((notes, result.returncode), (known, 3 if known else 0), result.stdout + result.stderr)
        tree = run("appstreamcli", "validate-tree", "--no-net", self.root)
        self.assertEqual(tree.returncode, 0, tree.stdout + tree.stderr)
        component = ElementTree.parse(path).getroot()
        self.assertEqual(names[0], component.findtext("id") + ".metainfo.xml")
        launchable = component.find("launchable[@type='desktop-id']")
        self.assertEqual(launchable.text, os.path.basename(DESKTOP_ENTRY))
        self.assertTrue(os.path.isfile(self.installed(DESKTOP_ENTRY)))
        self.assertTrue(component.findtext("summary"))
        self.assertGreaterEqual(len(component.findall("description/p")), 1)
        self.assertIn("Zlib", component.findtext("project_license").split())
        self.assertTrue(component.findtext("metadata_license"))
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        self.assertEqual(component.find("releases/release").get("version"), self.field("Version"))
        self.assertEqual({binary.text for binary in component.findall("provides/binary")},
                         {os.path.basename(command) for command in COMMANDS})

    def test_installed_tools_report_the_package_version(self):
        for tool in (MAP_TOOL, RENDER_TOOL):
            with self.subTest(tool=tool):
                result = run(self.installed(tool), "--version", env=sdl_library.environment())
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, f"{os.path.basename(tool)} {self.field('Version')}\n", ""))

    def test_installed_q47_render_draws_with_the_installed_tileset_unless_data_says_otherwise(self):
        elsewhere = tempfile.mkdtemp(prefix="q47-render-cwd-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        build_render = os.path.join(BUILD_DIR, "tools", "q47-render")
        env = sdl_library.environment({k: v for k, v in os.environ.items() if k != "Q47_DATA_DIR"})

        def render(tool, out, *data):
            result = run(tool, "--seed", "12345", "--frame", "4000", *data, "--out", out, cwd=elsewhere, env=env)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            with open(os.path.join(elsewhere, out), "rb") as file:
                return file.read()

        # from a folder without data/, the installed tool finds the installed tileset by itself
        installed_default = render(self.installed(RENDER_TOOL), "installed.png")
        self.assertEqual(installed_default, render(build_render, "shipped.png", "--data", DATA_DIR))
        overridden = render(self.installed(RENDER_TOOL), "other.png", "--data", TEST_TILESET_DATA)
        self.assertEqual(overridden, render(build_render, "test-tileset.png", "--data", TEST_TILESET_DATA))
        self.assertNotEqual(overridden, installed_default)
        missing = run(self.installed(RENDER_TOOL), "--seed", "1", "--data", "nowhere", "--out", "x.png",
                      cwd=elsewhere, env=env)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("nowhere/images/Torvi070930-7.png", missing.stderr)

    def test_installed_q47_map_cuts_the_tiled_maps_sprites_from_the_installed_tileset(self):
        elsewhere = tempfile.mkdtemp(prefix="q47-map-cwd-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        env = sdl_library.environment({k: v for k, v in os.environ.items() if k != "Q47_DATA_DIR"})
        build_map = os.path.join(BUILD_DIR, "tools", "q47-map")
        for tool, folder, data in [(self.installed(MAP_TOOL), "installed", []),
                                   (build_map, "shipped", ["--data", DATA_DIR])]:
            result = run(tool, "--seed", "12345", "--tmx", folder, *data, cwd=elsewhere, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(os.listdir(os.path.join(elsewhere, "shipped")))
        self.assertIn("map.tmx", names)
        self.assertEqual(sorted(os.listdir(os.path.join(elsewhere, "installed"))), names)
        for name in names:
            with open(os.path.join(elsewhere, "installed", name), "rb") as a, \
                    open(os.path.join(elsewhere, "shipped", name), "rb") as b:
                self.assertTrue(a.read() == b.read(), name)

    def test_control_names_q47_and_depends_on_what_the_program_links_with(self):
        self.assertEqual(self.field("Package"), "q47")
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").stdout.strip())
        depends = package_names(self.field("Depends"))
        self.assertTrue(set(SDL_RUNTIME_PACKAGES.values()) <= depends,
                        f"missing SDL runtime packages: {set(SDL_RUNTIME_PACKAGES.values()) - depends}")
        self.assertFalse({name for name in depends if name.endswith("-dev")}, "a -dev package in Depends")
        # Every dependency is there because an installed program links a library from it, and back.
        program_links = needed_libraries(self.installed(PROGRAM))
        for prefix in SDL_RUNTIME_PACKAGES:
            self.assertTrue(any(library.startswith(prefix) for library in program_links),
                            f"the program does not link {prefix}")
        linked = {library for elf in self.installed_elf_files() for library in needed_libraries(elf)}
        owners = {owning_package(library) for library in linked}
        self.assertNotIn(None, owners, f"a linked library comes from no package: {linked}")
        self.assertEqual(depends, owners)

    def test_the_sdl_dependency_is_met_by_sdl12_compat_in_the_classic_librarys_place_too(self):
        name, provided = SHIM_PROVIDES
        wanted = [part.strip() for part in self.field("Depends").split(",") if package_names(part) == {name}]
        self.assertEqual(len(wanted), 1, self.field("Depends"))
        relation = re.fullmatch(re.escape(name) + r"(?: \((>=|>>|=|<=|<<) ([^)]+)\))?", wanted[0])
        self.assertIsNotNone(relation, wanted[0])
        if relation.group(1):
            operator = {">=": "ge", ">>": "gt", "=": "eq", "<=": "le", "<<": "lt"}[relation.group(1)]
            met = run("dpkg", "--compare-versions", provided, operator, relation.group(2)).returncode == 0
            self.assertTrue(met, f"{wanted[0]} is not met by the shim's {name} (= {provided})")

    def test_files_are_the_commands_program_data_desktop_entry_and_icons(self):
        for path in (*COMMANDS, PROGRAM):
            with self.subTest(path=path):
                self.assertTrue(os.access(self.installed(path), os.X_OK), f"{path} is not an executable file")
        self.assertEqual(files_below(self.installed(DATA)), files_below(DATA_DIR))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.installed(f"{PREFIX}/share/icons/hicolor/{size}x{size}/apps/q47.png")
                with Image.open(icon) as image:
                    self.assertEqual((image.format, image.size), ("PNG", (size, size)))

    def test_desktop_entry_is_valid_and_names_the_installed_launcher_and_icon(self):
        path = self.installed(DESKTOP_ENTRY)
        result = run("desktop-file-validate", path)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        section = entry["Desktop Entry"]
        self.assertEqual(section["Exec"].split()[0], os.path.basename(LAUNCHER))
        self.assertEqual(section["Icon"], "q47")
        self.assertEqual(section["Terminal"], "false")

    def test_installed_launcher_starts_the_demo_from_anywhere_and_ends_it_cleanly_on_close(self):
        xvfb = Xvfb()
        self.addCleanup(xvfb.close)
        elsewhere = tempfile.mkdtemp(prefix="q47-cwd-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        process = subprocess.Popen([self.installed(LAUNCHER)], cwd=elsewhere, env=program_env(xvfb.env()),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        window = xvfb.find_window(process=process)
        if window is None:
            process.kill()
            status, _, err = finish(process)
            self.fail(f"no q47 window from the launcher; status {status}, stderr {err!r}")
        xvfb.request_close(window)
        status, out, err = finish(process, PATIENCE)
        self.assertEqual((status, out, err), (0, b"", b""))


if __name__ == "__main__":
    unittest.main()

"""How the Windows build unpacks a Debian source package (unpack_fresh in ports/windows/libraries.sh): the
build files that autotools generated ship in the package, and a Debian patch leaves them older than the
files it changed. The unpacking gives them all one time, after the patches, so that make takes them as they
are: were one a clock tick older than another it is made from (config.h.in than aclocal.m4), make would run
autoheader, which the build machine does not have, and the library's build would fail by chance."""

import os
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
RECIPE = os.path.join(SOURCE_DIR, "ports", "windows", "libraries.sh")

# Enough generated files that touching them one by one takes many clock ticks.
FOLDERS = 3000
GENERATED = ("configure", "Makefile.in", "aclocal.m4", "config.h.in")
UPSTREAM_TIME = "2020-01-01 00:00:00"

PATCH = """\
--- a/configure.ac
+++ b/configure.ac
@@ -1 +1,2 @@
 AC_INIT([tiny], [1.0])
+AC_CONFIG_HEADERS([config.h])
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def make_source_package(work):
    """A Debian source package, format 3.0 (quilt), whose one patch changes configure.ac; its .dsc."""
    tree = os.path.join(work, "tiny-1.0")
    write(os.path.join(tree, "configure.ac"), "AC_INIT([tiny], [1.0])\n")
    for name in GENERATED:
        write(os.path.join(tree, name), f"generated {name}\n")
    for index in range(FOLDERS):
        write(os.path.join(tree, f"part{index}", "Makefile.in"), "all:\n")
    subprocess.run(["find", tree, "-exec", "touch", "-d", UPSTREAM_TIME, "{}", "+"], check=True)
    subprocess.run(["tar", "-czf", "tiny_1.0.orig.tar.gz", "tiny-1.0"], cwd=work, check=True)
    write(os.path.join(tree, "debian", "source", "format"), "3.0 (quilt)\n")
    write(os.path.join(tree, "debian", "patches", "series"), "config-header.patch\n")
    write(os.path.join(tree, "debian", "patches", "config-header.patch"), PATCH)
    write(os.path.join(tree, "debian", "control"),
          "Source: tiny\nMaintainer: Nobody <nobody@example.org>\n\nPackage: tiny\nArchitecture: any\n"
          "Description: a package of the test\n a package of the test\n")
    write(os.path.join(tree, "debian", "changelog"),
          "tiny (1.0-1) unstable; urgency=medium\n\n  * A package of the test.\n\n"
          " -- Nobody <nobody@example.org>  Wed, 01 Jan 2020 00:00:00 +0000\n")
    subprocess.run(["dpkg-source", "-b", "tiny-1.0"], cwd=work, check=True, capture_output=True)
    return os.path.join(work, "tiny_1.0-1.dsc")


class UnpackFresh(unittest.TestCase):
    def test_generated_files_get_one_time_after_every_patched_file(self):
        with tempfile.TemporaryDirectory() as work:
            dsc = make_source_package(work)
            unpacked = os.path.join(work, "unpacked")
            subprocess.run(["bash", "-c", 'set -euo pipefail; . "$1"; unpack_fresh "$2" "$3"', "-", RECIPE, dsc,
                            unpacked], check=True, capture_output=True)
            times = {}
            for folder, _, files in os.walk(unpacked):
                for name in files:
                    path = os.path.join(folder, name)
                    times[os.path.relpath(path, unpacked)] = os.stat(path).st_mtime_ns
            generated = {path: time for path, time in times.items() if os.path.basename(path) in GENERATED}
            self.assertEqual(len(generated), len(GENERATED) + FOLDERS)
            self.assertEqual(len(set(generated.values())), 1,
                             f"{len(set(generated.values()))} different times among the generated files")
            with open(os.path.join(unpacked, "configure.ac"), encoding="utf-8") as file:
                self.assertIn("AC_CONFIG_HEADERS", file.read(), "the patch was applied")
            newest_other = max(time for path, time in times.items() if path not in generated)
            self.assertGreaterEqual(min(generated.values()), newest_other,
                                    "a file the patch changed is newer than the generated files")


if __name__ == "__main__":
    unittest.main()

"""Where warnings are errors: a fresh configure as a user or a distribution makes it (scripts/run.sh's options)
warns without -Werror, and Q47_WERROR=ON, as the test and sanitizer builds set it, adds -Werror everywhere."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
USER_BUILD = ["-DQ47_TESTS=OFF", "-DQ47_BENCHMARKS=OFF"]


class WarningOptionsTest(unittest.TestCase):
    def compile_commands(self, *options):
        folder = tempfile.mkdtemp(prefix="q47-configure-")
        self.addCleanup(shutil.rmtree, folder, True)
        result = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", folder, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                                 *options], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(folder, "compile_commands.json"), encoding="utf-8") as file:
            commands = {entry["file"]: entry["command"].split() for entry in json.load(file)}
        self.assertTrue(any(name.endswith("q47-render.cpp") for name in commands), "the tools are not built")
        return commands

    def test_a_default_build_shows_warnings_without_failing_on_them(self):
        for name, words in self.compile_commands(*USER_BUILD).items():
            with self.subTest(file=os.path.basename(name)):
                self.assertIn("-Wall", words)
                self.assertIn("-Wextra", words)
                self.assertFalse([word for word in words if word.startswith("-Werror")], "warnings would fail")

    def test_q47_werror_makes_every_warning_an_error(self):
        for name, words in self.compile_commands(*USER_BUILD, "-DQ47_WERROR=ON").items():
            with self.subTest(file=os.path.basename(name)):
                self.assertIn("-Werror", words)


if __name__ == "__main__":
    unittest.main()

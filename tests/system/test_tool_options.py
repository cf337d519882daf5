"""--help and --version of both tools as real processes: usage on standard output and status 0, the version
that the top-level CMakeLists.txt names, and a failed write of either reported rather than passed over."""

import os
import re
import subprocess
import unittest

import sdl_library

BUILD_DIR = os.environ.get("Q47_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = {
    "q47-map": ["--seed", "--draws"],
    "q47-render": ["--seed", "--draws", "--map", "--frame", "--size", "--scale", "--data", "--count", "--rows",
                   "--blits", "--mark", "--key", "--panel", "--out"],
}


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as file:
        return re.search(r"^project\(q47 VERSION (\S+)", file.read(), re.MULTILINE).group(1)


def setUpModule():
    sdl_library.check_executable(os.path.join(BUILD_DIR, "tools", "q47-render"), sdl_library.environment())


def run(tool, *args, stdout=subprocess.PIPE):
    return subprocess.run([os.path.join(BUILD_DIR, "tools", tool), *args], stdout=stdout, stderr=subprocess.PIPE,
                          text=True, timeout=60, env=sdl_library.environment())


class ToolOptionsTest(unittest.TestCase):
    def test_help_prints_the_usage_and_every_option_on_standard_output(self):
        for tool, options in TOOLS.items():
            for where in (["--help"], ["--seed", "1", "--help"]):
                with self.subTest(tool=tool, args=where):
                    result = run(tool, *where)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    usage, *rest = result.stdout.splitlines()
                    self.assertTrue(usage.startswith(f"usage: {tool} "), usage)
                    for option in options + ["--help", "--version"]:
                        self.assertRegex("\n".join(rest), r"(?m)^  " + re.escape(option) + r"\b")

    def test_version_is_the_project_version(self):
        version = project_version()
        for tool in TOOLS:
            with self.subTest(tool=tool):
                result = run(tool, "--version")
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, f"{tool} {version}\n", ""))

    def test_help_or_version_that_cannot_be_written_fails_with_one_line(self):
        for tool in TOOLS:
            for option in ("--help", "--version"):
                with self.subTest(tool=tool, option=option), open("/dev/full", "w") as full:
                    result = run(tool, option, stdout=full)
                    self.assertEqual(result.returncode, 2)
                    self.assertRegex(result.stderr, rf"^{tool}: cannot write .*standard output\n$")

    def test_refused_command_lines_give_one_line_with_the_usage(self):
        cases = [
            ("misspelt option", ["--hlep"], "unknown option"),
            ("a second value", ["--seed", "1", "2"], "unknown option"),
            ("a flag given a value", ["--help=x"], "--help"),
            ("value missing at the end", ["--seed"], "--seed"),
        ]
        for tool in TOOLS:
            for name, args, says in cases:
                with self.subTest(tool=tool, case=name):
                    result = run(tool, *args)
                    self.assertEqual((result.returncode, result.stdout), (2, ""))
                    self.assertTrue(result.stderr.startswith(f"{tool}: "), result.stderr)
                    self.assertIn(says, result.stderr)
                    self.assertIn(f"usage: {tool}", result.stderr)
                    self.assertEqual(result.stderr.count("\n"), 1)

    def test_help_before_an_option_without_its_value_still_shows_the_help(self):
        for tool in TOOLS:
            with self.subTest(tool=tool):
                result = run(tool, "--help", "--seed")
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.startswith(f"usage: {tool} "), result.stdout)

    def test_an_option_joined_to_its_value_reads_as_the_two_apart(self):
        joined = run("q47-map", "--seed=0x3039")
        apart = run("q47-map", "--seed", "12345")
        self.assertEqual(joined.returncode, 0, joined.stderr)
        self.assertEqual((joined.stdout, joined.stderr), (apart.stdout, apart.stderr))


if __name__ == "__main__":
    unittest.main()

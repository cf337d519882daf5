"""The README a newcomer reads first: the set-up commands it shows are real executables of this repository,
and every picture it links is here, with a screenshot and an animated preview among them. Every file of the
repository that the README and the pages of docs/ name or link is there, so a file that moves takes its
mentions along; and every function of the program that they name, `cellPoint()`, is in src/."""

import glob
import os
import re
import shlex
import unittest

from PIL import Image

from q47harness import SOURCE_DIR

README = os.path.join(SOURCE_DIR, "README.md")
SET_UP_HEADING = "## Set-up"
PREVIEW_LIMIT = 2 * 1024 * 1024

FENCE = re.compile(r"^```[^\n]*\n(.*?)^```", re.MULTILINE | re.DOTALL)
MARKDOWN_PICTURE = re.compile(r"!\[[^\]]*\]\(\s*([^)\s]+)")
HTML_PICTURE = re.compile(r"<img\b[^>]*\bsrc=\"([^\"]+)\"", re.IGNORECASE)
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
TOP_FOLDERS = ("src", "tools", "scripts", "ports", "tests", "docs", "cmake", "packaging", "data", "bench", "fuzz")
NAMED_PATH = re.compile(r"`((?:%s)/[^`\s]*)`" % "|".join(TOP_FOLDERS))
MARKDOWN_LINK = re.compile(r"\]\(\s*([^)\s]+)\)")
DOCS = os.path.join(SOURCE_DIR, "docs")
SRC = os.path.join(SOURCE_DIR, "src")
NAMED_FUNCTION = re.compile(r"`([a-z][a-z0-9]*[A-Z][A-Za-z0-9]*)\(\)`")


def read_readme():
    with open(README, encoding="utf-8") as file:
        return file.read()


def section(text, heading):
    """The body under this level-2 heading, up to the next level-2 heading."""
    start = text.index(heading + "\n") + len(heading) + 1
    following = text.find("\n## ", start)
    return text[start:] if following < 0 else text[start:following]


def shown_commands(markdown):
    """The program each line of each code block runs, past any VAR=value in front of it."""
    commands = []
    for block in FENCE.findall(markdown):
        for line in block.splitlines():
            words = [word for word in shlex.split(line, comments=True) if not ASSIGNMENT.match(word)]
            if words:
                commands.append(words[0])
    return commands


def linked_pictures(markdown):
    links = MARKDOWN_PICTURE.findall(markdown) + HTML_PICTURE.findall(markdown)
    return [link for link in links if not re.match(r"^[a-z]+:", link)]


def named_paths(markdown):
    """The repository paths written as code (`ports/web/build.sh`), with {a,b} expanded; a path with an
    ellipsis stands for many and is left out."""
    def expand(path):
        braces = re.search(r"\{([^}]*)\}", path)
        if not braces:
            return [path]
        return [whole for choice in braces.group(1).split(",")
                for whole in expand(path[:braces.start()] + choice + path[braces.end():])]
    return [whole for path in NAMED_PATH.findall(markdown) if "…" not in path for whole in expand(path)]


def linked_files(markdown):
    """The local targets of the Markdown links and pictures, without their #anchors."""
    return [link.split("#")[0] for link in MARKDOWN_LINK.findall(markdown)
            if not re.match(r"^[a-z]+:", link) and not link.startswith("#")]


def named_functions(markdown):
    """The functions written as code with their parentheses, in the program's lower camel case
    (`cellPoint()`); a one-word name such as CMake's `project()` cannot be told apart and is left out."""
    return NAMED_FUNCTION.findall(markdown)


def is_in_source(name, source_text):
    """Whether the C++ text declares, defines or calls a function of this name."""
    return re.search(r"\b" + re.escape(name) + r"\s*\(", source_text) is not None


def read_source():
    texts = []
    for path in sorted(glob.glob(os.path.join(SRC, "*.h")) + glob.glob(os.path.join(SRC, "*.cpp"))):
        with open(path, encoding="utf-8") as file:
            texts.append(file.read())
    return "\n".join(texts)


class ReadmeHelpersTest(unittest.TestCase):
    """The extraction itself, on small made-up READMEs, so that a wrong pattern cannot pass the checks below."""

    def test_commands_and_pictures_are_found(self):
        cases = [
            ("plain", "```sh\nscripts/run.sh\n```\n", ["scripts/run.sh"], []),
            ("env in front and a comment", "```\nSDL_AUDIODRIVER=dummy build/q47  # quiet\n\n```\n",
             ["build/q47"], []),
            ("two blocks", "```sh\na/b\n```\ntext\n```sh\nc/d --x\n```\n", ["a/b", "c/d"], []),
            ("markdown and html pictures", "![shot](docs/s.png)\n<img src=\"docs/p.gif\" width=\"640\">\n", [],
             ["docs/s.png", "docs/p.gif"]),
            ("remote pictures are not ours", "![x](https://example.org/x.png)\n", [], []),
        ]
        for name, markdown, commands, pictures in cases:
            with self.subTest(name):
                self.assertEqual(shown_commands(markdown), commands)
                self.assertEqual(linked_pictures(markdown), pictures)

    def test_named_paths_and_links_are_found(self):
        cases = [
            ("a path as code", "run `ports/web/build.sh` first", ["ports/web/build.sh"], []),
            ("braces expand", "`docs/f{0,4000}.png`", ["docs/f0.png", "docs/f4000.png"], []),
            ("an ellipsis stands for many", "`data/…`", [], []),
            ("other code is no path", "`build/q47` and `q47-map --seed 1`", [], []),
            ("links lose their anchors", "[a](docs/A.md#x) [b](B.md) ![c](c.png) [d](#here) [e](https://x.org/)",
             [], ["docs/A.md", "B.md", "c.png"]),
        ]
        for name, markdown, paths, links in cases:
            with self.subTest(name):
                self.assertEqual(named_paths(markdown), paths)
                self.assertEqual(linked_files(markdown), links)

    def test_named_functions_are_found_and_looked_up(self):
        source = "Point cellPoint(Point origin);\nvoid drawQuarterView (const Map& map);\nint cellPointCount = 0;\n"
        cases = [
            ("a function", "`cellPoint()` places it", ["cellPoint"], [True]),
            ("a space before the parenthesis", "`drawQuarterView()`", ["drawQuarterView"], [True]),
            ("a longer name that starts alike", "`cellPointCount()`", ["cellPointCount"], [False]),
            ("a name only started", "`cellPo()`", ["cellPo"], [False]),
            ("one word is left out", "`project()` and `at()`", [], []),
            ("without parentheses", "`cellPoint` and `q47-render --blits`", [], []),
            ("two on a line", "`scrollAt()` then `windowMapRow()`", ["scrollAt", "windowMapRow"], [False, False]),
        ]
        for name, markdown, functions, found in cases:
            with self.subTest(name):
                self.assertEqual(named_functions(markdown), functions)
                self.assertEqual([is_in_source(function, source) for function in functions], found)

    def test_set_up_section_stops_at_the_next_heading(self):
        text = "# t\n## Set-up\n```\nx\n```\n## Controls\n```\ny\n```\n"
        self.assertEqual(shown_commands(section(text, SET_UP_HEADING)), ["x"])


class ReadmeTest(unittest.TestCase):
    def setUp(self):
        self.text = read_readme()

    def test_every_set_up_command_is_an_executable_of_the_repository(self):
        commands = shown_commands(section(self.text, SET_UP_HEADING))
        self.assertIn("scripts/run.sh", commands)
        self.assertIn("scripts/test.sh", commands)
        for command in commands:
            with self.subTest(command=command):
                path = os.path.join(SOURCE_DIR, command)
                self.assertFalse(os.path.isabs(command), "a set-up command outside the repository")
                self.assertTrue(os.path.isfile(path), f"{command} is not in the repository")
                self.assertTrue(os.access(path, os.X_OK), f"{command} is not executable")

    def test_every_linked_picture_is_in_the_repository_and_opens(self):
        pictures = linked_pictures(self.text)
        self.assertTrue(pictures, "the README shows no picture")
        for link in pictures:
            with self.subTest(link=link):
                path = os.path.normpath(os.path.join(SOURCE_DIR, link))
                self.assertTrue(path.startswith(os.path.normpath(SOURCE_DIR) + os.sep), f"{link} leaves the repository")
                self.assertTrue(os.path.isfile(path), f"{link} is not in the repository")
                with Image.open(path) as image:
                    image.verify()

    def test_the_pictures_include_a_screenshot_and_an_animated_preview_under_2_mb(self):
        frames = {}
        for link in linked_pictures(self.text):
            path = os.path.join(SOURCE_DIR, link)
            if os.path.isfile(path):
                with Image.open(path) as image:
                    frames[link] = getattr(image, "n_frames", 1)
        animated = [link for link, count in frames.items() if count > 1]
        still = [link for link, count in frames.items() if count == 1]
        self.assertTrue(still, "no still screenshot linked")
        self.assertTrue(animated, "no animated preview linked")
        for link in animated:
            with self.subTest(link=link):
                self.assertLess(os.path.getsize(os.path.join(SOURCE_DIR, link)), PREVIEW_LIMIT)
                self.assertGreaterEqual(frames[link], 50, "a preview of a few seconds has more frames")


class DocsPathsTest(unittest.TestCase):
    def test_every_named_path_and_link_is_in_the_repository(self):
        pages = [README] + sorted(glob.glob(os.path.join(DOCS, "*.md")))
        self.assertGreater(len(pages), 5, "the docs pages are missing")
        for page in pages:
            with open(page, encoding="utf-8") as file:
                text = file.read()
            for path in named_paths(text):
                with self.subTest(page=os.path.basename(page), path=path):
                    self.assertTrue(glob.glob(os.path.join(SOURCE_DIR, path.rstrip("/"))), f"{path} is not here")
            for link in linked_files(text):
                with self.subTest(page=os.path.basename(page), link=link):
                    self.assertTrue(os.path.exists(os.path.join(os.path.dirname(page), link)), f"{link} is not here")


class DocsFunctionsTest(unittest.TestCase):
    def test_every_named_function_is_in_the_source(self):
        source = read_source()
        pages = [README] + sorted(glob.glob(os.path.join(DOCS, "*.md")))
        named = 0
        for page in pages:
            with open(page, encoding="utf-8") as file:
                functions = named_functions(file.read())
            named += len(functions)
            for function in functions:
                with self.subTest(page=os.path.basename(page), function=function):
                    self.assertTrue(is_in_source(function, source), f"{function}() is not in src/")
        self.assertGreater(named, 10, "the page on drawing names the functions that do each step")


if __name__ == "__main__":
    unittest.main()

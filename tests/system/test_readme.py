"""The README a newcomer reads first: the set-up commands it shows are real executables of this repository, and
every picture it links is here, with a screenshot and an animated preview among them. Every file of the
repository that the README, the pages of docs/ and the READMEs beside the ports and the tests name or link is
there, and every section they link is a heading of its page, so a file or a section that moves takes its
mentions along; and every function of the program that they name, `cellPoint()`, is in src/. The page on
drawing, which promises the code's own names, names only constants that src/ defines, with their values; the
line count it gives of its files is near the real one; every point it gives in a doubled picture is the
frame's point doubled and lies inside that picture, which is the frame's size enlarged as the example says;
and the tall sprite has one name, the tileset's. Each measured figure (a time in minutes, a clock rate, a size
in KB, MB or GB, a time in µs) is stated on one page only, the machine's clock rate on one page, and every
time in minutes on DEVELOPING.md, so that a new measurement cannot leave a stale copy elsewhere; and
DEVELOPING.md's table of the test command's stages names the stages of scripts/test.sh, in its order, with the
line that ends each, and the table of their times adds up to the whole command's time in each run."""

import glob
import os
import re
import shlex
import subprocess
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
QUARTER_VIEW = os.path.join(DOCS, "QUARTER_VIEW.md")
PICTURE_SCRIPT = os.path.join(SOURCE_DIR, "scripts", "pictures", "make_quarter_view_pictures.sh")
TILESET_SCRIPT = os.path.join(SOURCE_DIR, "tools", "assets", "tileset.py")
GENERATOR = os.path.join(SRC, "map_generator.cpp")
TALL_SPRITE_0 = 0x21
# A constant of the code, as the page writes it: `MAP_ROWS`, in text or in a formula.
CONSTANT_NAME = re.compile(r"\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b")
CODE_CONSTANT = re.compile(r"`([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*)`")
# `MAP_ROWS` (1024), `ORIGIN_SHIFT_X` = 144, `STANDING_OFFSET` (0, −48).
STATED_VALUE = re.compile(r"(?<![×/+−] )`([A-Z][A-Z0-9_]*)` (?:\((−?\d+(?:, −?\d+)*)\)|= (−?\d+)\b(?! ×| /| \+| −))")
CONSTEXPR = re.compile(r"\bconstexpr\s+(?:[\w:]+[\s*&]+)+([A-Z][A-Z0-9_]*)\s*(?:=\s*\{([^}]*)\}|\{([^}]*)\}|=\s*([^;]+));")
STATED_LINES = re.compile(r"\b(\d+) lines\b")
# A worked example's point, in the frame and in the enlarged picture: (32, 52) (64, 104 in the picture).
POINT_IN_PICTURE = re.compile(r"\((−?\d+), (−?\d+)\) \((−?\d+), (−?\d+) in the picture\)")
ENLARGED = re.compile(r"\benlarged (\d+) times\b|\b(not enlarged)\b")
FRAME_SIZE = re.compile(r"--size (\d+)x(\d+)")
# Any point given in a picture, in that form or another: "104 in the picture", "(64, 8) in the picture".
WRITTEN_IN_PICTURE = re.compile(r"\d\)? in the picture\b")
DEVELOPING = os.path.join(DOCS, "DEVELOPING.md")
TEST_COMMAND = os.path.join(SOURCE_DIR, "scripts", "test.sh")
TEST_COMMAND_HEADING = "## The test command"
# A measured figure with its unit: 37 min 0 s, 19 min, 2.1 GHz, 430 MB, 31.7 µs. Time limits are written
# in "minutes", and the program's own 10 ms wait is no measurement.
FIGURE = re.compile(r"(?<![\d,.])\d[\d,.]*(?: min \d+ s| min| GHz| [KMG]B| µs)(?![\w])")
MINUTES = re.compile(r"(?<![\d,.])\d+ min(?![\w])")
CLOCK_RATE = re.compile(r"(?<![\d,.])\d[\d.]* [MG]Hz(?![\w])")
# A row of the stage table: | `name` | the line's name | what runs |
STAGE_ROW = re.compile(r"^\| `([a-z0-9-]+)` \| ([^|]+?) \|", re.MULTILINE)
# An entry of test.sh's stages: "name|the line's name|what it tests"
STAGE_ENTRY = re.compile(r'^\s*"([a-z0-9-]+)\|([^|"]+)\|', re.MULTILINE)
STAGE_TIMES_HEADING = "## Stage times"
WHOLE_COMMAND_ROW = "the whole command"
# A cell of the stage times: 1,223 (20 min 23 s); a time in parentheses ran beside another stage.
SECONDS = re.compile(r"^(\d[\d,]*)(?: \((\d+) min (\d+) s\))?$")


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


def linked_sections(markdown):
    """(file, anchor) of each local link to a section of a Markdown page; the file is "" for the page's own."""
    sections = []
    for link in MARKDOWN_LINK.findall(markdown):
        if "#" in link and not re.match(r"^[a-z]+:", link):
            target, anchor = link.split("#", 1)
            if target == "" or target.endswith(".md"):
                sections.append((target, anchor))
    return sections


def heading_anchors(markdown):
    """The anchors of a page's headings as GitHub makes them: lower case, punctuation dropped, spaces as -."""
    headings = re.findall(r"^#+ (.*)$", FENCE.sub("", markdown), re.MULTILINE)
    return {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-") for heading in headings}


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


def evaluate(expression, known):
    """The value of a constant's integer expression (literals, + − * / and parentheses, other constants), or
    None when it holds anything else or a constant not yet known."""
    tokens = re.findall(r"0[xX][0-9A-Fa-f]+|\d+|[A-Za-z_][A-Za-z0-9_]*|\S", expression)
    python = []
    for token in tokens:
        if token[0].isdigit():
            python.append(str(int(token, 0)))
        elif token in known and isinstance(known[token], int):
            python.append(str(known[token]))
        elif token in "+-*()":
            python.append(token)
        elif token == "/":
            python.append("//")  # every constant divided here is positive, where C++ and Python agree
        else:
            return None
    return eval(" ".join(python), {"__builtins__": {}})  # only digits, operators and parentheses are left


def source_constants(source_text):
    """{name: value} of the constexpr constants: an int, a tuple for a {x, y} initializer, or None for a
    value that is not integer arithmetic (a string, an SDL macro)."""
    found = CONSTEXPR.findall(source_text)
    constants = {name: None for name, *_ in found}
    changed = True
    while changed:
        changed = False
        for name, braced, braced_alone, expression in found:
            if constants[name] is not None:
                continue
            if expression:
                value = evaluate(expression, constants)
            else:
                parts = [evaluate(part, constants) for part in (braced or braced_alone).split(",")]
                value = None if None in parts else tuple(parts)
            if value is not None:
                constants[name] = value
                changed = True
    return constants


def named_constants(markdown):
    """The code constants a page names: written as code in its text, or standing in its formulas."""
    names = set(CODE_CONSTANT.findall(FENCE.sub("", markdown)))
    for block in FENCE.findall(markdown):
        names.update(CONSTANT_NAME.findall(block))
    return sorted(names)


def stated_values(markdown):
    """(name, value) for each constant written with its value: an int, or a tuple for (x, y)."""
    stated = []
    for name, in_parentheses, after_equals in STATED_VALUE.findall(markdown):
        numbers = [int(number.replace("−", "-")) for number in (in_parentheses or after_equals).split(", ")]
        stated.append((name, numbers[0] if len(numbers) == 1 else tuple(numbers)))
    return stated


def stated_line_counts(markdown):
    """(paths, count) for each sentence that gives a number of lines of files it names."""
    prose = " ".join(FENCE.sub("", markdown).split())
    counts = []
    for sentence in re.split(r"(?<=\.) ", prose):
        lines = STATED_LINES.search(sentence)
        paths = named_paths(sentence)
        if lines and paths:
            counts.append((paths, int(lines.group(1))))
    return counts


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def pages():
    """The README, the pages of docs/, and the READMEs beside the ports and the tests."""
    return ([README] + sorted(glob.glob(os.path.join(DOCS, "*.md"))) + [os.path.join(SOURCE_DIR, "ports", "README.md")]
            + sorted(glob.glob(os.path.join(SOURCE_DIR, "tests", "*", "README.md"))))


def stated_figures(markdown):
    """The measured figures a page states, each with its unit, as written."""
    return FIGURE.findall(markdown)


def stage_rows(markdown):
    """(name, the name of its end line) for each row of the stage table under the test command's heading."""
    return STAGE_ROW.findall(section(markdown, TEST_COMMAND_HEADING))


def listed_stages(output):
    """The stage names that `scripts/test.sh --list` prints, the first word of each line."""
    return [line.split()[0] for line in output.splitlines() if line.strip()]


def paragraphs(markdown):
    """The page's blocks between blank lines, each on one line, code blocks left out."""
    return [" ".join(block.split()) for block in FENCE.sub("", markdown).split("\n\n") if block.strip()]


def picture_examples(markdown):
    """For each paragraph that gives points in a picture: the picture shown last above it, the enlargement
    it states (None when it states none), the frame's --size (None when it gives none), the pairs of points
    ((x, y) in the frame, (x, y) in the picture) and how many points in the picture it gives in any form."""
    examples = []
    picture = None
    for paragraph in paragraphs(markdown):
        shown = linked_pictures(paragraph)
        if shown:
            picture = shown[-1]
            continue
        written = len(WRITTEN_IN_PICTURE.findall(paragraph))
        enlarged = ENLARGED.search(paragraph)
        size = FRAME_SIZE.search(paragraph)
        if not written and not (enlarged and size):
            continue
        scale = None if enlarged is None else (1 if enlarged.group(2) else int(enlarged.group(1)))
        pairs = [((number(a), number(b)), (number(c), number(d)))
                 for a, b, c, d in POINT_IN_PICTURE.findall(paragraph)]
        examples.append((picture, scale, size and (int(size.group(1)), int(size.group(2))), pairs, written))
    return examples


def number(text):
    return int(text.replace("−", "-"))


def stage_times(markdown):
    """{column: ([each stage's seconds, counted], the whole command's seconds, its minutes and seconds)} of
    the first table under the stage times' heading; a time in parentheses ran beside another and is not
    counted."""
    table = re.search(r"^\|.*?(?=\n(?!\|))", section(markdown, STAGE_TIMES_HEADING), re.MULTILINE | re.DOTALL)
    rows = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in table.group(0).splitlines()]
    header, rows = rows[0], [row for row in rows[1:] if not set(row[0]) <= set("-")]
    whole = next(row for row in rows if row[0] == WHOLE_COMMAND_ROW)
    columns = {}
    for index, name in enumerate(header):
        total = SECONDS.match(whole[index]) if index < len(whole) else None
        if not total:
            continue
        stages = [SECONDS.match(row[index]) for row in rows if row is not whole and row[index]]
        counted = [int(match.group(1).replace(",", "")) for match in stages if match]
        minutes = total.group(2) and (int(total.group(2)), int(total.group(3)))
        columns[name] = (counted, int(total.group(1).replace(",", "")), minutes)
    return columns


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

    def test_section_links_and_heading_anchors_are_found(self):
        markdown = ("# Page\n\n## The ports' builds\n\n```sh\n# not a heading\n```\n\n"
                    "### One stage, one test, and the loop\n\n"
                    "[a](#the-ports-builds) [b](DEVELOPING.md#stage-times) [c](../README.md#licence) [d](x.png#y) "
                    "[e](https://x.org/a.md#b) [f](WEB.md)\n")
        self.assertEqual(linked_sections(markdown), [("", "the-ports-builds"), ("DEVELOPING.md", "stage-times"),
                                                     ("../README.md", "licence")])
        self.assertEqual(heading_anchors(markdown), {"page", "the-ports-builds", "one-stage-one-test-and-the-loop"})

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

    def test_constants_are_read_and_evaluated(self):
        source = ("constexpr int A_B = 36;  // rows\nconstexpr int C_D = A_B / 2 - 1;\nconstexpr Point E_F = {0, -48};\n"
                  "constexpr std::uint8_t G_H = 0x21;\nconstexpr const char* I_J = \"x\";\n"
                  "constexpr SDL_Color K_L{255, 0, 0, 0};\nconstexpr int M_N = SDL_FOO | 1;\n"
                  "constexpr int P_Q = LATER_R * 2;\nconstexpr int LATER_R = 3;\n")
        self.assertEqual(source_constants(source), {"A_B": 36, "C_D": 17, "E_F": (0, -48), "G_H": 0x21, "I_J": None,
                                                    "K_L": (255, 0, 0, 0), "M_N": None, "P_Q": 6, "LATER_R": 3})

    def test_named_constants_and_stated_values_are_found(self):
        cases = [
            ("a constant with its value", "`MAP_ROWS` (1024) rows", ["MAP_ROWS"], [("MAP_ROWS", 1024)]),
            ("after an equals sign", "`ORIGIN_SHIFT_X` = 144.", ["ORIGIN_SHIFT_X"], [("ORIGIN_SHIFT_X", 144)]),
            ("a pair with a minus", "`STANDING_OFFSET` (0, −48)", ["STANDING_OFFSET"], [("STANDING_OFFSET", (0, -48))]),
            ("the start of a sum is no value", "`CELL_STEP_X` = 16 × 2", ["CELL_STEP_X"], []),
            ("in a formula", "```text\nX = originX + CELL_STEP_X × j\n```\n", ["CELL_STEP_X"], []),
            ("a one-word name as code", "`NONE` and `PNG`", ["NONE", "PNG"], []),
            ("a product is no value", "`TILE_W` × `TILE_H` (32 × 16)", ["TILE_H", "TILE_W"], []),
            ("the end of a sum is no value", "`w` − 2 × `PANEL_MARGIN` = 288", ["PANEL_MARGIN"], []),
        ]
        for name, markdown, names, values in cases:
            with self.subTest(name):
                self.assertEqual(named_constants(markdown), names)
                self.assertEqual(stated_values(markdown), values)

    def test_line_counts_are_found_with_their_files(self):
        cases = [
            ("two files", "It is in `src/a.h` and `src/a.cpp`, about 300\nlines, unless told.",
             [(["src/a.h", "src/a.cpp"], 300)]),
            ("lines without a file", "The map is 1024 lines long.", []),
            ("a code block is not a statement", "```\nq47-map > `src/x` # 1024 lines\n```\n", []),
            ("the next sentence's file", "It has 12 lines. See `src/b.h`.", []),
        ]
        for name, markdown, counts in cases:
            with self.subTest(name):
                self.assertEqual(stated_line_counts(markdown), counts)

    def test_figures_are_found_with_their_units(self):
        cases = [
            ("minutes and seconds", "took 37 min 0 s (2,220 s)", ["37 min 0 s"]),
            ("minutes alone", "took 19 min. Then", ["19 min"]),
            ("a clock rate and a memory size", "2 cores at 2.1 GHz, 23 GB of memory", ["2.1 GHz", "23 GB"]),
            ("sizes", "about 400 KB, and 430 MB of disk", ["400 KB", "430 MB"]),
            ("microseconds", "(38.9 against 31.7 µs)", ["31.7 µs"]),
            ("time limits and waits are no figures", "20 minutes, a minute each, the 10 ms wait, 10 s", []),
            ("a unit that only starts alike", "12 minimum, 3 GBs", []),
        ]
        for name, markdown, figures in cases:
            with self.subTest(name):
                self.assertEqual(stated_figures(markdown), figures)

    def test_stage_rows_and_listed_stages_are_found(self):
        markdown = ("## The test command\n\n| Name | Stage | What runs |\n|---|---|---|\n"
                    "| `builds` | builds | the builds |\n| `build-test` | tests in build-test | `ctest` |\n\n"
                    "## Stage times\n\n| `web` | web page tests | 240 |\n")
        self.assertEqual(stage_rows(markdown), [("builds", "builds"), ("build-test", "tests in build-test")])
        self.assertEqual(listed_stages("builds      the builds\nbuild-test  ctest in build-test: unit\n\n"),
                         ["builds", "build-test"])

    def test_points_in_pictures_are_found_beside_their_picture(self):
        markdown = ("![a](p/a.png)\n\nWorked example (`--size 352x200`, frame 2; enlarged 2 times): at (32, −4)\n"
                    "(64, −8 in the picture) and (1, 2) (2, 4 in the\npicture).\n\n"
                    "```text\n(9, 9) (9, 9 in the picture)\n```\n\n"
                    "![b](p/b.png)\n\nThe same (`--size 10x20`, not enlarged).\n\nIn the picture, red.\n\n"
                    "A point (5, 6), (10, 12) in the picture.\n")
        self.assertEqual(picture_examples(markdown), [
            ("p/a.png", 2, (352, 200), [((32, -4), (64, -8)), ((1, 2), (2, 4))], 2),
            ("p/b.png", 1, (10, 20), [], 0),
            ("p/b.png", None, None, [], 1),
        ])

    def test_stage_times_are_read_by_column(self):
        markdown = ("## Stage times\n\n| Stage | Latest (s) | Earlier (s) | What |\n|---|---|---|---|\n"
                    "| builds | 16 | 167 | ccache |\n| windows | (95, beside the next) | 86 | |\n"
                    "| cpus | 243 | 1,398 | |\n"
                    "| the whole command | 259 (4 min 19 s) | 1,651 | |\n\n## Next\n\n| x | 1 |\n")
        self.assertEqual(stage_times(markdown), {"Latest (s)": ([16, 243], 259, (4, 19)),
                                                 "Earlier (s)": ([167, 86, 1398], 1651, None)})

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
        checked = pages()
        self.assertGreater(len(checked), 5, "the docs pages are missing")
        for page in checked:
            with open(page, encoding="utf-8") as file:
                text = file.read()
            for path in named_paths(text):
                with self.subTest(page=os.path.basename(page), path=path):
                    self.assertTrue(glob.glob(os.path.join(SOURCE_DIR, path.rstrip("/"))), f"{path} is not here")
            for link in linked_files(text):
                with self.subTest(page=os.path.basename(page), link=link):
                    self.assertTrue(os.path.exists(os.path.join(os.path.dirname(page), link)), f"{link} is not here")


    def test_every_link_to_a_section_names_a_heading_of_its_page(self):
        """A section moved or renamed takes the links to it along."""
        linked = 0
        for page in pages():
            for target, anchor in linked_sections(read(page)):
                linked += 1
                path = os.path.normpath(os.path.join(os.path.dirname(page), target)) if target else page
                with self.subTest(page=os.path.relpath(page, SOURCE_DIR), link=f"{target}#{anchor}"):
                    self.assertTrue(os.path.isfile(path), f"{target} is not here")
                    self.assertIn(anchor, heading_anchors(read(path)), f"{target or 'the page'} has no such heading")
        self.assertGreater(linked, 10, "the pages link each other's sections")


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


class QuarterViewPageTest(unittest.TestCase):
    """The page on drawing promises the code's own names and gives the size of the files it explains."""

    def setUp(self):
        self.page = read(QUARTER_VIEW)

    def test_every_constant_it_names_is_in_the_source_with_the_value_it_gives(self):
        constants = source_constants(read_source())
        names = named_constants(self.page)
        self.assertGreater(len(names), 15, "the page names the code's constants")
        for name in names:
            with self.subTest(name=name):
                self.assertTrue(name in constants, f"{name} is not a constant of src/")
        stated = stated_values(self.page)
        self.assertGreater(len(stated), 10, "the page gives the constants' values")
        for name, value in stated:
            with self.subTest(name=name, value=value):
                self.assertEqual(constants.get(name), value, f"the page gives {name} as {value}")

    def test_the_line_count_it_gives_is_within_a_tenth_of_the_files(self):
        counts = stated_line_counts(self.page)
        self.assertTrue(counts, "the page says how long its files are")
        for paths, stated in counts:
            with self.subTest(paths=paths):
                total = sum(len(read(os.path.join(SOURCE_DIR, path)).splitlines()) for path in paths)
                self.assertLessEqual(abs(stated - total), total // 10, f"{paths} have {total} lines, not about {stated}")

    def test_each_point_in_a_picture_is_the_frames_point_enlarged_and_inside_the_picture(self):
        """A reader measures in the picture, most of which are the frame enlarged: the page gives both points,
        and a point outside the picture could not be found there."""
        examples = picture_examples(self.page)
        self.assertGreater(sum(len(pairs) for *_, pairs, _ in examples), 10, "the examples give points in pictures")
        for picture, scale, size, pairs, written in examples:
            with self.subTest(picture=picture, size=size):
                self.assertEqual(len(pairs), written, "a point not written as (x, y) (X, Y in the picture)")
                self.assertIsNotNone(scale, "the example does not say how much its picture is enlarged")
                with Image.open(os.path.join(DOCS, picture)) as image:
                    width, height = image.size
                if size:
                    self.assertEqual((width, height), (size[0] * scale, size[1] * scale),
                                     f"{picture} is not the frame of --size {size[0]}x{size[1]} enlarged {scale} times")
                for frame_point, picture_point in pairs:
                    self.assertEqual(picture_point, (frame_point[0] * scale, frame_point[1] * scale),
                                     f"{frame_point} enlarged {scale} times")
                    self.assertTrue(0 <= picture_point[0] < width and 0 <= picture_point[1] < height,
                                    f"{picture_point} lies outside {picture}, {width} × {height}")


class FiguresTest(unittest.TestCase):
    """Each figure has one page, which the others link: a new measurement then has one place to go."""

    def setUp(self):
        self.texts = {os.path.relpath(page, SOURCE_DIR): read(page) for page in pages()}

    def test_each_measured_figure_is_stated_on_one_page(self):
        found = {}
        for page, text in self.texts.items():
            for figure in stated_figures(text):
                found.setdefault(figure, set()).add(page)
        self.assertGreater(len(found), 10, "the pages state their figures with units")
        for figure, where in sorted(found.items()):
            with self.subTest(figure=figure):
                self.assertEqual(len(where), 1, f"{figure} is stated on {sorted(where)}")

    def test_the_machines_clock_rate_is_stated_on_one_page(self):
        where = sorted(page for page, text in self.texts.items() if CLOCK_RATE.search(text))
        self.assertEqual(len(where), 1, f"the machine's clock rate is stated on {where}")

    def test_every_time_in_minutes_is_on_the_developing_page(self):
        home = os.path.relpath(DEVELOPING, SOURCE_DIR)
        self.assertTrue(MINUTES.search(self.texts[home]), "DEVELOPING.md gives the test command's time")
        for page, text in self.texts.items():
            if page != home:
                with self.subTest(page=page):
                    self.assertEqual(MINUTES.findall(text), [], f"{page} gives a time that DEVELOPING.md holds")


class StageTableTest(unittest.TestCase):
    def test_the_stage_table_names_the_stages_of_the_test_command_in_order(self):
        """`--list` prints the stages without installing or building anything."""
        listed = subprocess.run([TEST_COMMAND, "--list"], capture_output=True, text=True, timeout=60, check=True)
        rows = stage_rows(read(DEVELOPING))
        self.assertEqual([name for name, _ in rows], listed_stages(listed.stdout))

    def test_each_stage_ends_with_the_line_the_table_gives(self):
        """The second column is the STAGE of the `-- STAGE done at N s` line, from test.sh's own list."""
        entries = STAGE_ENTRY.findall(read(TEST_COMMAND))
        self.assertGreater(len(entries), 5, "test.sh lists its stages as name|line|what")
        self.assertEqual(stage_rows(read(DEVELOPING)), entries)

    def test_each_runs_stage_times_add_up_to_its_whole_command(self):
        columns = stage_times(read(DEVELOPING))
        self.assertGreaterEqual(len(columns), 1, "DEVELOPING.md gives the stage times of a run")
        for name, (stages, whole, minutes) in columns.items():
            with self.subTest(column=name):
                self.assertEqual(sum(stages), whole, f"the stages add up to {sum(stages)} s")
                if minutes:
                    # The seconds are the last end line's, bash's whole seconds since the start; the minutes
                    # are what `time` gave, which that count may pass by one.
                    self.assertLessEqual(abs(minutes[0] * 60 + minutes[1] - whole), 1,
                                         f"{minutes[0]} min {minutes[1]} s")


class SpriteNameTest(unittest.TestCase):
    def test_the_tall_sprite_has_the_tilesets_name_everywhere(self):
        """The tileset's generator names what it draws; the generator's constant, the pages and the picture
        script call the same sprite by that name."""
        designs = re.search(r"^TALL_DESIGNS = \(([^)]*)\)", read(TILESET_SCRIPT), re.MULTILINE)
        self.assertIsNotNone(designs, "the tileset script lists its tall designs")
        name = designs.group(1).split(",")[0].strip()
        constant = re.search(r"constexpr std::uint8_t ([A-Z_]+) = 0x%02X;" % TALL_SPRITE_0, read(GENERATOR))
        self.assertIsNotNone(constant, "the generator names the tall sprite it places")
        self.assertEqual(constant.group(1), name.upper())
        for path in (README, QUARTER_VIEW, PICTURE_SCRIPT):
            with self.subTest(path=os.path.relpath(path, SOURCE_DIR)):
                self.assertTrue(name.replace("_", " ") in read(path).lower(), f"the {name} is not named so")


if __name__ == "__main__":
    unittest.main()

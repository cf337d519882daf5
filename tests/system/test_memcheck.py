"""2,000 passes of the program's own loop under Valgrind's memcheck, with no error in the program's own
code; the test-only build ends the loop by itself and skips the wait. Valgrind cannot run a sanitized
program, so only the normal build registers this script."""

import os
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from q47harness import Xvfb, RunFolder, start_built, finish, BUILD_DIR

VALGRIND_RUN = "q47-frame-limited-2k"
VALGRIND_FRAMES = 2_000
RUN_TIMEOUT = 900
# A loss that comes back in every frame would hold about one block per frame; start-up objects hold one.
MOST_BLOCKS_OF_A_START_UP_LOSS = VALGRIND_FRAMES // 20


def own_frames(error, program):
    return [f for f in error.iter("frame") if f.findtext("obj") == program]


def describe(error):
    text = error.findtext("what") or error.findtext("xwhat/text")
    stack = [f"{f.findtext('fn')} ({f.findtext('file')}:{f.findtext('line')})" for f in error.iter("frame")][:8]
    return f"{error.findtext('kind')}: {text}\n    " + "\n    ".join(stack)


class MemcheckTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.close)
        self.folder = RunFolder()
        self.addCleanup(self.folder.close)

    def test_2000_passes_under_memcheck_have_no_error_in_the_program(self):
        program = os.path.realpath(os.path.join(BUILD_DIR, "src", VALGRIND_RUN))
        report = os.path.join(tempfile.mkdtemp(prefix="q47-valgrind-"), "memcheck.xml")
        memcheck = ("valgrind", "--tool=memcheck", "--xml=yes", f"--xml-file={report}", "--leak-check=full",
                    "--show-leak-kinds=definite", "--num-callers=40")
        process = start_built(VALGRIND_RUN, self.folder, self.xvfb.env(), prefix=memcheck)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        status, out, err = finish(process, timeout=RUN_TIMEOUT)
        self.assertEqual((status, out, err), (0, b"", b""))

        errors = ElementTree.parse(report).getroot().findall("error")
        own = [e for e in errors if own_frames(e, program)]
        print(f"\nmemcheck: {len(errors)} records, {len(own)} through the program's code: "
              + ", ".join(sorted(e.findtext("kind") for e in own)), file=sys.stderr)
        faults = [e for e in own if not e.findtext("kind").startswith("Leak_")]
        self.assertEqual([], [describe(e) for e in faults])
        # What the program keeps until the end is lost at exit by design, once; never once per frame.
        for leak in (e for e in own if e.findtext("kind").startswith("Leak_")):
            blocks = int(leak.findtext("xwhat/leakedblocks"))
            self.assertLessEqual(blocks, MOST_BLOCKS_OF_A_START_UP_LOSS, describe(leak))


if __name__ == "__main__":
    unittest.main()

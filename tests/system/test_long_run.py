"""A long run of the program's own loop that ends cleanly, with a heap and a resident size that stop growing
once the loop is under way, using the test-only builds that end the loop by themselves and skip the wait
(test_memcheck.py runs a shorter one under Valgrind).

The heap is the program's own count of the bytes it holds, which it reports after pass 1,000, after each
whole ring of the map and at its end; on both libraries and under the sanitizers it does not move by a
byte from pass 1,000 on. The resident size alone would hide slow growth: the heap first reuses the memory
freed at start-up (600 kB on classic SDL, 1.6 MB on sdl12-compat), so a run that leaked 32 bytes every 10
passes kept its resident size and passed. The resident size is still checked, for memory taken past the
heap's count (the libraries' own mappings, in pages or more at a time); on Debian 13's sdl12-compat it
grows by a few pages in the first ten thousand passes.

On classic SDL the run is 100,000 passes, past 65,536, so a frame counter of 16 bits would show. On
sdl12-compat, whose pass costs half as much again, and under the sanitizers it is two whole rings of the
map, 32,768 passes: the view at frame F + 16,384 is the view at F, and the loop keeps nothing else that
changes from pass to pass but the counter, so the second ring goes through every state the loop can reach
again.

The sanitizer keeps freed memory in a quarantine, which would make the resident size grow with every
small reply buffer the X library frees; the run turns the quarantine off so the figure shows the live
heap, and the allocator's own warming up is let pass before the resident size is compared."""

import os
import sys
import time
import unittest
from typing import NamedTuple

import sdl_library
from q47harness import Xvfb, RunFolder, start_built, finish, PATIENCE, SANITIZED

RING_FRAMES = 16_384  # 1024 map rows, one every 16 frames
ON_COMPAT = sdl_library.chosen() == sdl_library.COMPAT


class Run(NamedTuple):
    """A long run: its program and number of passes, the frame from which the resident size must stay put
    (the first frames load fonts, glyphs and buffers, and the sanitizer's allocator takes about 10,000
    passes to settle)."""
    program: str
    frames: int
    steady_from_frame: int


LONG_RUN = (Run("q47-frame-limited-32k", 2 * RING_FRAMES, RING_FRAMES) if SANITIZED else
            Run("q47-frame-limited-32k", 2 * RING_FRAMES, 1_000) if ON_COMPAT else
            Run("q47-frame-limited", 100_000, 1_000))
ALLOWED_GROWTH_KB = 256  # the resident size's, from the run's steady frame on
REPORTED_FRAMES = (1_000, 10_000, RING_FRAMES, LONG_RUN.frames)
# The heap in use, as the program reports it (tests/long_run/): after pass 1,000, after each whole ring
# and after the last pass.
HEAP_REPORT = "heap.txt"
FIRST_HEAP_PASS = 1_000
HEAP_SLACK_BYTES = 4_096  # a page; every run so far has shown 0
SAMPLE_SECONDS = 0.05
RUN_TIMEOUT = 900
SANITIZER_MARKS = (b"ERROR: AddressSanitizer", b"runtime error", b"ERROR: LeakSanitizer")


def resident_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def reported_passes(passes):
    return sorted({FIRST_HEAP_PASS, *range(RING_FRAMES, passes + 1, RING_FRAMES), passes})


def heap_report(path):
    """{pass: bytes in use} from the program's "PASS BYTES" lines."""
    with open(path) as report:
        return {int(passes): int(in_use) for passes, in_use in (line.split() for line in report)}


class Samples:
    """Resident sizes in time; the loop runs at a steady pace without its wait, so the frame of a sample
    is told by its share of the time between the window's appearance and the process's end."""

    def __init__(self):
        self.points = []

    def add(self, when, kb):
        self.points.append((when, kb))

    def close(self, first_frame_at, ended_at, frames):
        span = ended_at - first_frame_at
        self.frames = [(frames * (when - first_frame_at) / span, kb) for when, kb in self.points]

    def at(self, frame):
        return min(self.frames, key=lambda point: abs(point[0] - frame))[1]

    def largest_between(self, first, last):
        return max(kb for frame, kb in self.frames if first <= frame <= last)


class LongRunTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.close)
        self.folder = RunFolder()
        self.addCleanup(self.folder.close)

    def start(self, name, **options):
        env = dict(self.xvfb.env(), Q47_HEAP_REPORT=os.path.join(self.folder.path, HEAP_REPORT))
        process = start_built(name, self.folder, env, **options)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def test_the_run_ends_cleanly_and_memory_stops_growing(self):
        process = self.start(LONG_RUN.program, asan_options="quarantine_size_mb=0")
        window = self.xvfb.find_window(process=process)
        first_frame_at = time.monotonic()
        self.assertIsNotNone(window, f"no window; status {process.poll()}")
        samples = Samples()
        deadline = first_frame_at + RUN_TIMEOUT
        while process.poll() is None and time.monotonic() < deadline:
            kb = resident_kb(process.pid)
            if kb is not None:
                samples.add(time.monotonic(), kb)
            time.sleep(SAMPLE_SECONDS)
        ended_at = time.monotonic()
        status, out, err = finish(process, timeout=PATIENCE)
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, err)
        self.assertEqual((status, out, err), (0, b"", b""))

        # The last samples may catch the shutdown; the loop's own figures end just before it.
        samples.close(first_frame_at, ended_at, LONG_RUN.frames)
        figures = {frame: samples.at(frame) for frame in REPORTED_FRAMES}
        print(f"\nVmRSS (kB) at frame: {figures}; run {ended_at - first_frame_at:.1f} s", file=sys.stderr)
        steady = samples.at(LONG_RUN.steady_from_frame)
        largest = samples.largest_between(LONG_RUN.steady_from_frame, 0.98 * LONG_RUN.frames)
        self.assertLessEqual(largest - steady, ALLOWED_GROWTH_KB,
                             f"resident size grew from {steady} kB at frame {LONG_RUN.steady_from_frame} to {largest} kB")
        self.assert_heap_stays_put()

    def assert_heap_stays_put(self):
        heap = heap_report(os.path.join(self.folder.path, HEAP_REPORT))
        print(f"heap in use (bytes) after pass: {heap}", file=sys.stderr)
        self.assertEqual(sorted(heap), reported_passes(LONG_RUN.frames))
        steady = heap[FIRST_HEAP_PASS]
        for passes, in_use in heap.items():
            self.assertLessEqual(in_use - steady, HEAP_SLACK_BYTES,
                                 f"the heap grew from {steady} bytes after pass {FIRST_HEAP_PASS} to {in_use} "
                                 f"after pass {passes}")


if __name__ == "__main__":
    unittest.main()

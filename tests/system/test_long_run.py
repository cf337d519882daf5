"""A long run of the program's own loop: 100,000 passes that end cleanly with a resident size that stops
growing once the loop is under way, using the test-only build that ends the loop by itself and skips the
wait (test_memcheck.py runs a shorter one under Valgrind).

Under the sanitizers the run is two whole rings of the map, 32,768 passes: the view at frame F + 16,384
is the view at F, and the loop keeps nothing else that changes from pass to pass but the counter, so the
second ring goes through every state the loop can reach again, and the sanitizers see each of them twice.
Slow growth is the normal build's 100,000 passes' to find, where one pass costs a third as much.

The sanitizer keeps freed memory in a quarantine, which would make the resident size grow with every
small reply buffer the X library frees; the run turns the quarantine off so the figure shows the live
heap, and the allocator's own warming up is let pass before the size is compared."""

import sys
import time
import unittest

from q47harness import Xvfb, RunFolder, start_built, finish, PATIENCE, SANITIZED

RING_FRAMES = 16_384  # 1024 map rows, one every 16 frames
LONG_RUN, LONG_RUN_FRAMES = ("q47-frame-limited-32k", 2 * RING_FRAMES) if SANITIZED else ("q47-frame-limited", 100_000)
# From this frame on the resident size must stay put: the first frames load fonts, glyphs and buffers, and
# the sanitizer's allocator takes about 10,000 passes to settle.
STEADY_FROM_FRAME = RING_FRAMES if SANITIZED else 1_000
ALLOWED_GROWTH_KB = 256
REPORTED_FRAMES = (1_000, 10_000, RING_FRAMES, LONG_RUN_FRAMES)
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
        process = start_built(name, self.folder, self.xvfb.env(), **options)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def test_100000_passes_end_cleanly_and_memory_stops_growing(self):
        process = self.start(LONG_RUN, asan_options="quarantine_size_mb=0")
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
        samples.close(first_frame_at, ended_at, LONG_RUN_FRAMES)
        figures = {frame: samples.at(frame) for frame in REPORTED_FRAMES}
        print(f"\nVmRSS (kB) at frame: {figures}; run {ended_at - first_frame_at:.1f} s", file=sys.stderr)
        steady = samples.at(STEADY_FROM_FRAME)
        largest = samples.largest_between(STEADY_FROM_FRAME, 0.98 * LONG_RUN_FRAMES)
        self.assertLessEqual(largest - steady, ALLOWED_GROWTH_KB,
                             f"resident size grew from {steady} kB at frame {STEADY_FROM_FRAME} to {largest} kB")


if __name__ == "__main__":
    unittest.main()

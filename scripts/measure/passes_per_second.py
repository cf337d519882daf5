#!/usr/bin/python3
"""Passes per second of the running demo in Xvfb (24-bit screen, dummy audio), on classic SDL 1.2 and on
sdl12-compat in one run: the runs take turns between the two libraries, so both meet the same machine.
Every pass of the loop ends with one SDL_Flip; a small library preloaded into the demo (flip_counter.c,
built here with the machine's C compiler) counts the flips in a shared file without a system call, so the
demo is not slowed by being measured. The count is read at the start and the end of a window that
begins after a short settling time.
Usage: passes_per_second.py [SECONDS] [RUNS] [PROGRAM]   (defaults: 10 s, 3 runs per library,
build-bench/src/q47)"""

import mmap
import os
import struct
import subprocess
import sys
import tempfile
import time

import xvfb_session

SETTLE = 2.0  # seconds after start, so start-up work is not counted
LIBRARIES = ("classic", "compat")
LIBRARY_NAMES = {"classic": "classic SDL 1.2", "compat": "sdl12-compat"}
HERE = os.path.dirname(os.path.abspath(__file__))


def build_counter(folder):
    library = os.path.join(folder, "flip_counter.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, os.path.join(HERE, "flip_counter.c"), "-ldl"],
                   check=True)
    return library


def one_run(program, window, library, counter_library, folder):
    """Flips per second in the window, for one start of the demo."""
    count_file = os.path.join(folder, f"flips-{library}")
    with open(count_file, "wb") as stream:
        stream.write(bytes(8))
    with open(count_file, "r+b") as stream, mmap.mmap(stream.fileno(), 8) as count:
        flips = lambda: struct.unpack("=Q", count[:8])[0]  # noqa: E731
        with xvfb_session.Xvfb() as server:
            extra = {"LD_PRELOAD": counter_library, "Q47_FLIP_COUNTER": count_file}
            process = server.start(program, library, extra)
            try:
                time.sleep(SETTLE)
                if process.poll() is not None:
                    raise RuntimeError("the demo ended: " + process.stderr.read().decode(errors="replace").strip())
                loaded = xvfb_session.sdl_library_of(process.pid)
                if loaded != library:
                    raise RuntimeError(f"the demo runs on {loaded} SDL 1.2, not on {library}")
                began, first = time.monotonic(), flips()
                time.sleep(window)
                elapsed, counted = time.monotonic() - began, flips() - first
            finally:
                xvfb_session.stop(process)
    if counted == 0:
        raise RuntimeError("no flip was counted: the counter was not preloaded")
    return counted / elapsed


def main():
    window = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    program = xvfb_session.ensure_program(sys.argv[3] if len(sys.argv) > 3 else xvfb_session.DEFAULT_PROGRAM)
    rates = {library: [] for library in LIBRARIES}
    with tempfile.TemporaryDirectory(prefix="q47-passes-") as folder:
        counter_library = build_counter(folder)
        for _ in range(runs):
            for library in LIBRARIES:
                rates[library].append(one_run(program, window, library, counter_library, folder))
    print(f"passes per second of {program}, {runs} runs of {window:.0f} s on each library, taking turns:")
    for library in LIBRARIES:
        shown = ", ".join(f"{rate:.1f}" for rate in rates[library])
        print(f"  {LIBRARY_NAMES[library]}: median {xvfb_session.median(rates[library]):.1f} ({shown})")


if __name__ == "__main__":
    main()

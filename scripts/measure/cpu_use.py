#!/usr/bin/python3
"""CPU use of the running demo in Xvfb (24-bit screen, dummy audio): its process CPU time (user + system,
all threads, from /proc/PID/stat) over a 10-second window after a short settling time, as a share of one
core, for a few starts, on classic SDL 1.2 or on sdl12-compat.
Usage: cpu_use.py [--library classic|compat] [SECONDS] [RUNS] [PROGRAM]
(defaults: Q47_SDL_LIBRARY or classic, 10 s, 3 runs, build-bench/src/q47)"""

import argparse
import os
import time

import xvfb_session

SETTLE = 2.0  # seconds after start, so start-up work is not counted
LIBRARY_NAMES = {"classic": "classic SDL 1.2", "compat": "sdl12-compat"}
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stream:
        # The command name in parentheses may hold spaces; the fields after it are fixed.
        fields = stream.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def one_run(program, window, library):
    """Seconds of CPU per second of the window, for one start of the demo."""
    with xvfb_session.Xvfb() as server:
        process = server.start(program, library)
        try:
            time.sleep(SETTLE)
            if process.poll() is not None:
                raise RuntimeError("the demo ended: " + process.stderr.read().decode(errors="replace").strip())
            loaded = xvfb_session.sdl_library_of(process.pid)
            if loaded != library:
                raise RuntimeError(f"the demo runs on {loaded} SDL 1.2, not on {library}")
            began, cpu_before = time.monotonic(), cpu_seconds(process.pid)
            time.sleep(window)
            elapsed, cpu = time.monotonic() - began, cpu_seconds(process.pid) - cpu_before
        finally:
            xvfb_session.stop(process)
    return cpu / elapsed


def main():
    parser = argparse.ArgumentParser(description="CPU use of the running demo in Xvfb.")
    parser.add_argument("--library", choices=sorted(xvfb_session.LIBRARY_FOLDERS),
                        default=xvfb_session.DEFAULT_LIBRARY, help="the SDL 1.2 library to run on")
    parser.add_argument("seconds", nargs="?", type=float, default=10.0)
    parser.add_argument("runs", nargs="?", type=int, default=3)
    parser.add_argument("program", nargs="?", default=xvfb_session.DEFAULT_PROGRAM)
    options = parser.parse_args()
    program = xvfb_session.ensure_program(options.program)
    shares = [100 * one_run(program, options.seconds, options.library) for _ in range(options.runs)]
    middle = xvfb_session.median(shares)
    print(f"CPU use of {program} on {LIBRARY_NAMES[options.library]}, {options.runs} runs of {options.seconds:.0f} s: "
          f"median {middle:.1f} % of one core (min {min(shares):.1f} %, max {max(shares):.1f} %); "
          f"target <= 8 %: {'holds' if middle <= 8 else 'MISSED'}")

if __name__ == "__main__":
    main()

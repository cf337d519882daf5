"""Runs a native program on one SDL 1.2 library of this machine, as the system tests choose it:
python3 render_on.py classic|compat PROGRAM [ARG…]. Its status is the program's."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))

import sdl_library  # noqa: E402

library, program, *arguments = sys.argv[1:]
os.execve(program, [program, *arguments], sdl_library.environment(library=library))

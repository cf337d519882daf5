"""Which SDL 1.2 library the system tests run the program and the tools on: the classic library, or
sdl12-compat (the SDL 1.2 API on SDL 2). Debian 12 has both: classic SDL as the system's own, and
sdl12-compat in a folder of its own, which LD_LIBRARY_PATH selects for one process. Debian 13 has only
sdl12-compat, as the system's own and (the same file) in that folder.

A file is told by what it is, not where it lies: its SDL_Linked_Version, which sdl12-compat numbers from
1.2.50 on, above every classic release (the last is 1.2.15); the unit tests tell it the same way
(tests/unit/library_faults.h). Q47_SDL_LIBRARY names the library a test runs on; unset, the system's own.
Every process the tests start gets its environment through `environment`, and the checks below make sure
the intended library was really the one loaded.

Run as a program, it starts a test only where the libraries it needs are installed, and else says why
and ends with SKIPPED, which CTest counts as a skipped test:
    sdl_library.py [--needs LIBRARY]… [--not-the-systems LIBRARY] -- COMMAND…"""

import ctypes
import functools
import json
import os
import subprocess
import sys

CHOICE = "Q47_SDL_LIBRARY"
CLASSIC, COMPAT = "classic", "compat"
LIBRARIES = (CLASSIC, COMPAT)
COMPAT_FOLDER = "/usr/lib/x86_64-linux-gnu/sdl12-compat"
SONAME = "libSDL-1.2.so.0"
FIRST_COMPAT_PATCH = 50
SKIPPED = 77

# Loads one SDL 1.2 file in a process of its own (two files of one soname do not share a process well)
# and prints where it lies and its SDL_Linked_Version.
_PROBE = r"""
import ctypes, json, sys
library = ctypes.CDLL(sys.argv[1])
library.SDL_Linked_Version.restype = ctypes.POINTER(ctypes.c_uint8 * 3)
version = list(library.SDL_Linked_Version().contents)
with open("/proc/self/maps") as maps:
    paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
path, = [p for p in paths if p.rsplit("/", 1)[-1].startswith("libSDL-1.2.so")]
print(json.dumps([path, version]))
"""


@functools.lru_cache(maxsize=None)
def version_of(path):
    """(major, minor, patch) that the SDL 1.2 file at `path` (or, by its soname, the system's own) reports,
    and the file it is; None when there is no such file."""
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    probe = subprocess.run([sys.executable, "-c", _PROBE, path], env=env, capture_output=True, text=True, timeout=60)
    if probe.returncode != 0:
        return None
    found, version = json.loads(probe.stdout)
    return tuple(version), os.path.realpath(found)


def kind_of(version):
    major, minor, patch = version
    if (major, minor) != (1, 2):
        raise AssertionError(f"SDL {major}.{minor}.{patch} is no SDL 1.2")
    return COMPAT if patch >= FIRST_COMPAT_PATCH else CLASSIC


def library_at(path):
    """Which library an SDL 1.2 file is, by the version it reports."""
    found = version_of(os.path.realpath(path))
    if found is None:
        raise AssertionError(f"{path} cannot be loaded as an SDL 1.2 library")
    return kind_of(found[0])


@functools.lru_cache(maxsize=None)
def installed():
    """{library: (folder to put first in LD_LIBRARY_PATH, or None for the system's own; its version)} for
    each distinct SDL 1.2 installed: the system's own first, then sdl12-compat's folder when that holds
    another file."""
    return distinct((folder, version_of(name))
                    for folder, name in ((None, SONAME), (COMPAT_FOLDER, os.path.join(COMPAT_FOLDER, SONAME))))


def distinct(candidates):
    """{library: (folder, version)} of the candidates, each (folder, (version, file) or None for no file),
    in order: a file seen before, or a library found before, adds nothing."""
    found = {}
    seen = set()
    for folder, probe in candidates:
        if probe is None or probe[1] in seen:
            continue
        seen.add(probe[1])
        found.setdefault(kind_of(probe[0]), (folder, probe[0]))
    return found


def systems_own():
    """The library that a process without LD_LIBRARY_PATH loads."""
    return next(library for library, (folder, _) in installed().items() if folder is None)


def describe(library):
    folder, version = installed()[library]
    return f"{'sdl12-compat' if library == COMPAT else 'classic SDL'} {'.'.join(map(str, version))}" + \
        (f" in {folder}" if folder else ", the system's own")


def chosen():
    name = os.environ.get(CHOICE) or systems_own()
    if name not in LIBRARIES:
        raise RuntimeError(f"{CHOICE}={name!r}: expected one of {', '.join(LIBRARIES)}")
    return name


def environment(base=None, library=None):
    """`base` (default: this process's environment) with LD_LIBRARY_PATH set so that the library
    (default: the chosen one) is the SDL 1.2 that a started process loads. A library that is not
    installed is an error, never a quiet fall-back to the other one."""
    library = library or chosen()
    if library not in installed():
        raise RuntimeError(f"no {library} SDL 1.2 is installed here; there is {', '.join(map(describe, installed()))}")
    env = dict(os.environ if base is None else base)
    folder = installed()[library][0]
    paths = [p for p in env.get("LD_LIBRARY_PATH", "").split(":") if p and p.rstrip("/") != COMPAT_FOLDER]
    if folder is not None:
        paths.insert(0, folder)
    if paths:
        env["LD_LIBRARY_PATH"] = ":".join(paths)
    else:
        env.pop("LD_LIBRARY_PATH", None)
    return env


def resolved(executable, env):
    """The file the dynamic loader takes for SDL 1.2 when `executable` starts in `env`, as ldd shows it
    (the loader lists the libraries and stops before the program runs); None when it needs no SDL."""
    trace = subprocess.run([executable], env=dict(env, LD_TRACE_LOADED_OBJECTS="1"), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=60)
    if trace.returncode != 0:
        raise AssertionError(f"cannot list the libraries of {executable}: {trace.stderr!r}")
    for line in trace.stdout.splitlines():
        name, _, rest = line.strip().partition(" => ")
        if name == SONAME:
            return rest.split(" (")[0]
    return None


def check_executable(executable, env, library=None, needed=True):
    """Fails unless `executable`, started in `env`, loads the library (default: the chosen one) as its
    SDL 1.2; with `needed` false, an executable without SDL passes too."""
    library = library or chosen()
    path = resolved(executable, env)
    if path is None and not needed:
        return
    if path is None or library_at(path) != library:
        raise AssertionError(f"{executable} would load {path}, not the {library} SDL 1.2")


def mapped_libraries(pid):
    """The shared-library files mapped into a running process."""
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6 and ".so" in line}


def check_process(pid, library=None):
    """Fails unless the running process has the library (default: the chosen one) mapped as its one
    SDL 1.2. (SDL 2 alone says nothing: SDL_mixer's MikMod and FluidSynth bring it in on either.)"""
    library = library or chosen()
    sdl12 = {f for f in mapped_libraries(pid) if os.path.basename(f).startswith("libSDL-1.2.so")}
    if {library_at(f) for f in sdl12} != {library}:
        raise AssertionError(f"process {pid} should run on the {library} SDL 1.2 but has {sorted(sdl12)}")


def skip_reason(needs, not_the_systems):
    """Why a test that needs these libraries cannot run here, or None."""
    present = installed()
    missing = [library for library in needs if library not in present]
    if missing:
        return (f"skipped: no {' and no '.join(missing)} SDL 1.2 is installed here "
                f"(there is {', '.join(map(describe, present))})")
    if not_the_systems and not_the_systems == systems_own():
        version = ".".join(map(str, installed()[not_the_systems][1]))
        return (f"skipped: {not_the_systems} SDL 1.2 ({version}) is this system's own library, "
                "which the run without a library named covers")
    return None


def main(argv):
    needs, not_the_systems = [], None
    while argv and argv[0] != "--":
        option, value, argv = argv[0], argv[1], argv[2:]
        if option == "--needs" and value in LIBRARIES:
            needs.append(value)
        elif option == "--not-the-systems" and value in LIBRARIES:
            not_the_systems = value
        else:
            sys.exit(__doc__)
    reason = skip_reason(needs, not_the_systems)
    if reason:
        print(reason, flush=True)
        return SKIPPED
    return subprocess.run(argv[1:]).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

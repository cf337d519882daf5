"""Which SDL 1.2 library the system tests run the program and the tools on: the classic library, or
sdl12-compat (the SDL 1.2 API on SDL 2), which Debian installs beside it in a folder of its own so that
LD_LIBRARY_PATH selects it for one process. Q47_SDL_LIBRARY names the library (classic by default);
every process the tests start gets its environment through `environment`, and the checks below make sure
the intended library was really the one loaded."""

import os
import subprocess

CHOICE = "Q47_SDL_LIBRARY"
CLASSIC, COMPAT = "classic", "compat"
COMPAT_FOLDER = "/usr/lib/x86_64-linux-gnu/sdl12-compat"
SONAME = "libSDL-1.2.so.0"
# The folder each library is found in ahead of the system's; None: the system's own search.
FOLDERS = {CLASSIC: None, COMPAT: COMPAT_FOLDER}


def chosen():
    name = os.environ.get(CHOICE, CLASSIC)
    if name not in FOLDERS:
        raise RuntimeError(f"{CHOICE}={name!r}: expected one of {', '.join(FOLDERS)}")
    return name


def environment(base=None, library=None):
    """`base` (default: this process's environment) with LD_LIBRARY_PATH set so that the library
    (default: the chosen one) is the SDL 1.2 that a started process loads. A library that is not
    installed is an error, never a quiet fall-back to the other one."""
    library = library or chosen()
    env = dict(os.environ if base is None else base)
    folder = FOLDERS[library]
    paths = [p for p in env.get("LD_LIBRARY_PATH", "").split(":") if p and p.rstrip("/") != COMPAT_FOLDER]
    if folder is not None:
        if not os.path.exists(os.path.join(folder, SONAME)):
            raise RuntimeError(f"{library}: {folder}/{SONAME} is missing (Debian package libsdl1.2-compat)")
        paths.insert(0, folder)
    if paths:
        env["LD_LIBRARY_PATH"] = ":".join(paths)
    else:
        env.pop("LD_LIBRARY_PATH", None)
    return env


def library_at(path):
    """Which library an SDL 1.2 file is, by where it lies."""
    return COMPAT if os.path.dirname(os.path.realpath(path)) == COMPAT_FOLDER else CLASSIC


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

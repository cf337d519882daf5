"""A private Xvfb with a 24-bit screen and the demo started in it from the repository root, for the
measuring scripts (start-up time, CPU use)."""

import os
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_PROGRAM = os.path.join(ROOT, "build-bench", "src", "q47")
# The SDL 1.2 library the demo runs on: the classic one, or sdl12-compat, which Debian installs beside it
# in a folder of its own so that LD_LIBRARY_PATH selects it. Q47_SDL_LIBRARY chooses, as in the tests.
COMPAT_FOLDER = "/usr/lib/x86_64-linux-gnu/sdl12-compat"
LIBRARY_FOLDERS = {"classic": None, "compat": COMPAT_FOLDER}
DEFAULT_LIBRARY = os.environ.get("Q47_SDL_LIBRARY", "classic")


def ensure_program(program):
    """The program to measure; the default one is built in the Release folder when it is missing."""
    if program != DEFAULT_PROGRAM or os.path.exists(program):
        return program
    folder = os.path.dirname(os.path.dirname(program))
    if not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j2", "--target", "q47"], check=True, stdout=subprocess.DEVNULL)
    return program


class Xvfb:
    """An X server of its own; the display number comes back through -displayfd."""

    def __init__(self, width=640, height=480, depth=24):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: by default the server resets when its last client leaves, and refuses the next
            # client that comes during the reset.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        if not wait_until(self._accepts_clients, 10, step=0.05):
            self.process.kill()
            raise RuntimeError(f"Xvfb {self.name} does not accept clients")

    def _accepts_clients(self):
        from Xlib import display as xdisplay
        try:
            xdisplay.Display(self.name).close()
            return True
        except Exception:
            return False

    def __enter__(self):
        return self

    def __exit__(self, *_):
        stop(self.process)

    def start(self, program, library=DEFAULT_LIBRARY, extra_env=None):
        """The demo, run as a user would: its data below the working directory, sound to the dummy driver,
        on the named SDL 1.2 library; `extra_env` adds variables (a preloaded library, say)."""
        env = dict(os.environ, DISPLAY=self.name, SDL_AUDIODRIVER="dummy", **(extra_env or {}))
        env.pop("SDL_VIDEODRIVER", None)
        paths = [p for p in env.get("LD_LIBRARY_PATH", "").split(":") if p and p.rstrip("/") != COMPAT_FOLDER]
        if LIBRARY_FOLDERS[library] is not None:
            paths.insert(0, LIBRARY_FOLDERS[library])
        if paths:
            env["LD_LIBRARY_PATH"] = ":".join(paths)
        else:
            env.pop("LD_LIBRARY_PATH", None)
        return subprocess.Popen([program], cwd=ROOT, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def sdl_library_of(pid):
    """Which SDL 1.2 library a running process has mapped: "classic", "compat", or None."""
    with open(f"/proc/{pid}/maps") as maps:
        files = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    found = {"compat" if os.path.dirname(os.path.realpath(f)) == COMPAT_FOLDER else "classic"
             for f in files if os.path.basename(f).startswith("libSDL-1.2.so")}
    return found.pop() if len(found) == 1 else None


def stop(process):
    """Ends a process with SIGTERM, killed if it has not ended in 10 s: the demo as a closed window would
    end it (SDL turns SIGTERM into a quit event), or the X server."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def wait_until(condition, timeout, step=0.001):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False

"""Runs the real q47 program for the system tests: a private Xvfb at 24 bits, a scratch folder holding a
copy of data/, the real window found and driven through the X server, on the SDL 1.2 library that
sdl_library names."""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
from contextlib import contextmanager

from Xlib import X, Xatom, display as xdisplay, protocol

import sdl_library

BUILD_DIR = os.environ.get("Q47_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SANITIZED = os.environ.get("Q47_SANITIZE", "0") in ("1", "ON", "TRUE", "true")
PROGRAM = os.path.join(BUILD_DIR, "src", "q47")
DATA_DIR = os.path.join(SOURCE_DIR, "data")
# Sanitized builds start several times slower.
PATIENCE = 60.0 if SANITIZED else 20.0
# Between two looks at a window: under the 10 ms the program waits between frames, so few go unseen.
FRAME_POLL_SECONDS = 0.004


PR_SET_PDEATHSIG = 1
_prctl = ctypes.CDLL(None, use_errno=True).prctl  # looked up before any fork


def _end_with_parent(parent):
    """Run in the child before exec: the kernel sends it SIGTERM when the thread that started it ends, so
    that a test process that fails, is killed at its time limit or crashes leaves no server behind."""
    def set_death_signal():
        _prctl(PR_SET_PDEATHSIG, int(signal.SIGTERM))
        if os.getppid() != parent:  # the parent ended before the signal was set
            os._exit(1)
    return set_death_signal


def window_pixels(window, geometry):
    """The window's pixels as the X server holds them: 32 bits each, blue, green, red, padding."""
    return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data


class Xvfb:
    """A private X server with a 24-bit screen; the display number comes back through -displayfd. It ends
    with close(), or with the thread that made it, whichever comes first: make it on the main thread."""

    def __init__(self, width=640, height=480):
        self.x = None
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_end_with_parent(os.getpid()))
        os.close(write_end)
        try:
            with os.fdopen(read_end) as pipe:
                number = pipe.readline().strip()
            if not number:
                raise RuntimeError("Xvfb did not start")
            self.name = ":" + number
            self.x = xdisplay.Display(self.name)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.x is not None:
            self.x.close()
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            # Seen once on a loaded machine, after a test's checks had all passed: the server had not acted
            # on SIGTERM in 10 s. Its end is the harness's business, not a finding about the program.
            self.process.kill()
            self.process.wait()

    def env(self, **extra):
        env = sdl_library.environment(dict(os.environ, DISPLAY=self.name, SDL_AUDIODRIVER="dummy"))
        env.pop("SDL_VIDEODRIVER", None)
        env.update(extra)
        return env

    def find_window(self, title="q47", timeout=PATIENCE, process=None, library=None):
        """The top-level window with this title once it shows a picture; with no window manager they are
        the root's children. sdl12-compat maps a first window, then destroys it and maps another for
        SDL 2's renderer, and presents frames only in that one: a window still black may yet vanish.
        When the process is given, it must be running on the SDL library (default: the chosen one;
        AssertionError if not)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.x.screen().root.query_tree().children:
                try:
                    if window.get_wm_name() != title or window.get_attributes().map_state != X.IsViewable:
                        continue
                    if self.screenshot(window).getbbox() is None:
                        continue
                except Exception:  # the window may go between the requests
                    continue
                if process is not None:
                    sdl_library.check_process(process.pid, library)
                return window
            if process is not None and process.poll() is not None:
                return None
            time.sleep(0.1)
        return None

    def request_close(self, window):
        """What a window manager sends when the user closes the window."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.x.flush()

    def screenshot(self, window):
        """The window's pixels as a PIL image (RGB)."""
        from PIL import Image
        geometry = window.get_geometry()
        return Image.frombytes("RGB", (geometry.width, geometry.height), window_pixels(window, geometry), "raw",
                               "BGRX")

    def watch_frames(self, window, process, frames, timeout=PATIENCE):
        """Watches the window while the program runs: until it has shown `frames` pictures each unlike the
        one before, the process has ended, or the time is up; gives the number of changes seen. The program
        waits 10 ms after each frame, so `frames` changes take at least `frames` hundredths of a second of
        its own time, however busy the machine."""
        geometry = window.get_geometry()
        last, seen = None, 0
        deadline = time.monotonic() + timeout
        while seen < frames and process.poll() is None and time.monotonic() < deadline:
            pixels = window_pixels(window, geometry)
            seen += last is not None and pixels != last
            last = pixels
            time.sleep(FRAME_POLL_SECONDS)
        return seen

    def steady_screenshot(self, window, polls=5, timeout=PATIENCE):
        """The window's picture once it has stayed the same over `polls` looks in a row, for a program
        that shows one frame over and over."""
        deadline = time.monotonic() + timeout
        picture, same = self.screenshot(window), 0
        while same < polls and time.monotonic() < deadline:
            time.sleep(FRAME_POLL_SECONDS)
            again = self.screenshot(window)
            same = same + 1 if again.tobytes() == picture.tobytes() else 0
            picture = again
        return picture

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True)

    @contextmanager
    def keys_held(self, *keys):
        """Presses the keys in order and releases them in the X server in reverse order on leaving, even
        when the window they went to has gone, so that no later test finds a key still down."""
        pressed = []
        try:
            for key in keys:
                self.xdotool("keydown", key)
                pressed.append(key)
            yield
        finally:
            for key in reversed(pressed):
                self.xdotool("keyup", key)
            self.x.sync()
            down = [8 * i + bit for i, byte in enumerate(self.x.query_keymap()) for bit in range(8) if byte >> bit & 1]
            if down:
                raise AssertionError(f"key codes still down in the X server: {down}")

    def focus(self, window):
        geometry = window.get_geometry()
        self.xdotool("mousemove", str(geometry.x + 10), str(geometry.y + 10))
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.x.sync()


class RunFolder:
    """A scratch working folder with a copy of data/, which a test may damage at will."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="q47-run-")
        shutil.copytree(DATA_DIR, os.path.join(self.path, "data"))

    def file(self, relative):
        return os.path.join(self.path, "data", relative)

    def remove(self, relative):
        os.remove(self.file(relative))

    def write(self, relative, content):
        with open(self.file(relative), "wb") as out:
            out.write(content)

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


def program_env(base_env):
    env = dict(base_env)
    # The program owns its surfaces until the process ends by design, so leak reports say nothing here.
    env["ASAN_OPTIONS"] = "detect_leaks=0:halt_on_error=1"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    return env


def start(folder, env):
    return subprocess.Popen([PROGRAM], cwd=folder.path, env=program_env(env), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def start_built(name, folder, env, prefix=(), asan_options=""):
    """Starts another executable of the build folder (a test-only build of the program, say) as start()
    starts q47; `prefix` runs it under a tool such as valgrind, `asan_options` add to the sanitizer's."""
    env = program_env(env)
    if asan_options:
        env["ASAN_OPTIONS"] += ":" + asan_options
    return subprocess.Popen([*prefix, os.path.join(BUILD_DIR, "src", name)], cwd=folder.path, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def run_to_end(folder, env, timeout=PATIENCE):
    """Runs the program to its end; gives (status, stdout, stderr)."""
    result = subprocess.run([PROGRAM], cwd=folder.path, env=program_env(env), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    return result.returncode, result.stdout, result.stderr


def finish(process, timeout=PATIENCE):
    """Waits for the program to end; gives (status, stdout, stderr)."""
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out, err

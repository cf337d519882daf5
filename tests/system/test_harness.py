"""The harness's Xvfb ends with the test process that started it, however that process ends: a test that
fails before its cleanup, or one that CTest kills at its time limit, leaves no X server behind."""

import os
import subprocess
import sys
import textwrap
import time
import unittest

from Xlib import display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))
PATIENCE = 20.0

# A child process that starts an Xvfb, prints its process id, and then ends in the way the case names.
CHILD = textwrap.dedent("""
    import os, signal, sys
    sys.path.insert(0, {here!r})
    from q47harness import Xvfb
    xvfb = Xvfb()
    print(xvfb.process.pid, xvfb.name, flush=True)
    how = sys.argv[1]
    if how == "killed":
        os.kill(os.getpid(), signal.SIGKILL)
    elif how == "raises":
        raise RuntimeError("a test that fails before its cleanup")
    elif how == "waits":
        sys.stdin.read()
""")


def running(pid):
    """True while the process exists and has not ended (a zombie waiting for its reaper has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def ended_within(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not running(pid):
            return True
        time.sleep(0.05)
    return not running(pid)


class XvfbEndsWithItsProcess(unittest.TestCase):
    def start_child(self, how):
        child = subprocess.Popen([sys.executable, "-c", CHILD.format(here=HERE), how], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        pid, name = child.stdout.readline().split()
        pid = int(pid)
        self.addCleanup(lambda: running(pid) and os.kill(pid, 9))
        return child, pid, name

    def test_the_server_ends_however_its_process_ends(self):
        for how in ("killed", "raises"):
            with self.subTest(how):
                child, pid, _ = self.start_child(how)
                child.wait(PATIENCE)
                self.assertTrue(ended_within(pid, PATIENCE), f"Xvfb {pid} still runs after its process {how}")

    def test_the_server_serves_while_its_process_runs(self):
        # The check above would pass as well if the server never stayed up at all.
        child, pid, name = self.start_child("waits")
        self.assertTrue(running(pid))
        xdisplay.Display(name).close()
        self.assertIsNone(child.poll())
        child.stdin.close()
        child.wait(PATIENCE)
        self.assertTrue(ended_within(pid, PATIENCE))


if __name__ == "__main__":
    unittest.main()

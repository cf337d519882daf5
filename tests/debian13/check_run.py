"""The README's command that starts the demo, run as a newcomer runs it on a fresh Debian 13: scripts/run.sh
finds every package in place (the root has the project's lists), builds, and starts the program, which must
show its window in a private Xvfb: 320 x 240, titled q47, on the system's own SDL 1.2, drawing frame after
frame, with the panel over the map and text in both lines; Alt+F4 ends it with status 0."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from q47harness import Xvfb, SOURCE_DIR  # noqa: E402
from test_shell import PANEL, TEXT_LINES, MAP_ABOVE_PANEL, WATCHED_FRAMES, brightness, mean_brightness  # noqa: E402

RUN_SH = os.path.join(SOURCE_DIR, "scripts", "run.sh")
# scripts/run.sh builds before the window shows; a cold build takes a few minutes on two cores.
BUILD_SECONDS = 900.0


class RunSh(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.close)
        # The build's output and the program's go to one log, shown when a check fails.
        self.log = tempfile.TemporaryFile()
        self.addCleanup(self.log.close)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-4000:]

    def test_run_sh_builds_and_shows_the_demo_until_alt_f4(self):
        process = subprocess.Popen([RUN_SH], cwd=SOURCE_DIR, env=self.xvfb.env(), stdin=subprocess.DEVNULL,
                                   stdout=self.log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        # run.sh ends in exec: the window's process is run.sh's own, and must run on the system's SDL 1.2.
        window = self.xvfb.find_window(timeout=BUILD_SECONDS, process=process)
        self.assertIsNotNone(window, "no q47 window; run.sh printed:\n" + self.output())
        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height, window.get_wm_name()), (320, 240, "q47"))
        self.assertEqual(self.xvfb.watch_frames(window, process, WATCHED_FRAMES), WATCHED_FRAMES,
                         "the program stopped drawing")
        image = self.xvfb.screenshot(window)
        panel, above = mean_brightness(image, PANEL), mean_brightness(image, MAP_ABOVE_PANEL)
        self.assertGreater(panel, above + 40, f"panel {panel:.0f} is not brighter than the map {above:.0f}")
        for line in TEXT_LINES:
            self.assertGreater(sum(brightness(p) < 100 for p in image.crop(line).getdata()), 30,
                               f"no text in {line}")
        self.xvfb.focus(window)
        with self.xvfb.keys_held("Alt_L", "F4"):
            status = process.wait(timeout=60)
        self.assertEqual(status, 0, self.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The web page's program entry, built natively: the seed that the page hands over from its address is
read as q47-map reads its --seed, and a bad one ends the program with one "Error: " line and status 1
before any media library starts, which is what the page then shows."""

import os
import subprocess
import unittest

from q47harness import BUILD_DIR

WEB_ENTRY = os.path.join(BUILD_DIR, "tests", "q47-web-entry")
MAP_TOOL = os.path.join(BUILD_DIR, "tools", "q47-map")


class BadSeeds(unittest.TestCase):
    def run_entry(self, *args):
        # No display and no sound: a run that got past the seed would fail at the media start instead.
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen-none", SDL_AUDIODRIVER="none", DISPLAY="")
        result = subprocess.run([WEB_ENTRY, *args], env=env, capture_output=True, timeout=60)
        return result.returncode, result.stdout, result.stderr.decode()

    def test_a_seed_that_q47_map_refuses_is_one_error_line(self):
        for seed in ("x", "-1", "4294967296", "", "12 34", "0x"):
            with self.subTest(seed=seed):
                tool = subprocess.run([MAP_TOOL, "--seed", seed], capture_output=True, timeout=60)
                self.assertEqual(tool.returncode, 2)
                status, out, err = self.run_entry("--seed", seed)
                self.assertEqual((status, out), (1, b""))
                self.assertRegex(err, r"\AError: seed: [^\n]+\n\Z")
                # The same reason as the tool gives.
                self.assertIn(err[len("Error: seed: "):].strip(), tool.stderr.decode())

    def test_other_arguments_are_one_usage_line(self):
        # The page always names a seed: no argument at all is a usage error too.
        for args in ((), ("--seed",), ("12345",), ("--seed", "1", "--seed", "2"), ("--frame", "3")):
            with self.subTest(args=args):
                self.assertEqual(self.run_entry(*args), (1, b"", "Error: usage: q47 --seed N\n"))

    def test_a_good_seed_gets_past_the_seed_to_the_media_start(self):
        for seed in ("0", "12345", "4294967295", "0xFFFFFFFF"):
            with self.subTest(seed=seed):
                status, out, err = self.run_entry("--seed", seed)
                self.assertEqual((status, out), (1, b""))
                self.assertNotIn("seed", err)
                self.assertRegex(err, r"\AError: [^\n]+\n\Z")


if __name__ == "__main__":
    unittest.main()

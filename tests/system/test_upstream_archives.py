"""The upstream archives of the Windows and web builds (ports/upstream_archives.sh): taken from the
shared folder when it is there, else fetched and checked against their sums, here from a real HTTP server
on 127.0.0.1 that stands in for the upstream hosts. Every refusal is one line on standard error."""

import hashlib
import http.server
import os
import subprocess
import tempfile
import threading
import unittest

SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "ports", "upstream_archives.sh")

GOOD = b"an archive as upstream publishes it\n"
OTHER = b"an archive that someone changed\n"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Upstream:
    """A server on 127.0.0.1, on a port the system picks, with the files it serves and the paths asked."""

    def __init__(self, files):
        self.files, self.asked = files, []
        upstream = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the name http.server calls)
                upstream.asked.append(self.path)
                body = upstream.files.get(self.path.lstrip("/"))
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class Archives(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.cache = os.path.join(self.work.name, "cache")
        self.shared = os.path.join(self.work.name, "shared")  # absent unless a test makes it
        self.upstream = Upstream({"good-1.tar.gz": GOOD, "changed-1.tar.gz": OTHER})
        self.addCleanup(self.upstream.close)

    def run_script(self, call, names, shared_sums=None):
        """Sources the script with a release table of its own (each name's sum is GOOD's; the addresses
        are unreachable, so only Q47_UPSTREAM_URL can serve them) and runs `call` on the names."""
        table = "\n".join(f"{name} {sha256(GOOD)} https://upstream.invalid/{name}" for name in names)
        sums = shared_sums or "\n".join(f"{'0' * 64}  {name}" for name in names)
        script = f'. "$1"; upstream_releases=$2; {call} "$3" "$4"'
        env = dict(os.environ, Q47_UPSTREAM_CACHE=self.cache, Q47_UPSTREAM_URL=self.upstream.url)
        result = subprocess.run(["bash", "-c", script, "test", SCRIPT, table, self.shared, sums],
                                env=env, capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout, result.stderr

    def cached(self):
        return sorted(os.listdir(self.cache)) if os.path.isdir(self.cache) else []

    def test_a_release_file_is_fetched_once_and_kept_when_its_sum_matches(self):
        status, out, err = self.run_script("provide_archives", ["good-1.tar.gz"])
        self.assertEqual((status, out, err), (0, self.cache + "\n", ""))
        with open(os.path.join(self.cache, "good-1.tar.gz"), "rb") as kept:
            self.assertEqual(kept.read(), GOOD)
        self.assertEqual(self.upstream.asked, ["/good-1.tar.gz"])
        # A second build takes the kept file: the server is not asked again.
        self.assertEqual(self.run_script("provide_archives", ["good-1.tar.gz"])[0], 0)
        self.assertEqual(self.upstream.asked, ["/good-1.tar.gz"])

    def test_a_refused_fetch_is_one_line_and_leaves_no_file(self):
        cases = [  # name served, what the one line must say
            ("changed-1.tar.gz", f"changed-1.tar.gz from {self.upstream.url}/changed-1.tar.gz has SHA-256 "
                                 f"{sha256(OTHER)}, not {sha256(GOOD)}: refused"),
            ("missing-1.tar.gz", f"Could not fetch missing-1.tar.gz from {self.upstream.url}/missing-1.tar.gz: "
                                 "curl: (22) The requested URL returned error: 404"),
        ]
        for name, line in cases:
            with self.subTest(name=name):
                status, out, err = self.run_script("provide_archives", [name])
                self.assertNotEqual(status, 0)
                self.assertEqual((out, err), ("", line + "\n"))
                self.assertEqual(self.cached(), [])

    def test_the_shared_folder_is_used_when_there_and_a_changed_file_in_it_refused(self):
        os.makedirs(self.shared)
        with open(os.path.join(self.shared, "shared-1.tar.gz"), "wb") as archive:
            archive.write(OTHER)
        cases = [  # the sum the shared folder's file must have, the status, the output, the error line
            (sha256(OTHER), 0, self.shared + "\n", ""),
            (sha256(GOOD), 1, "", f"{self.shared}/shared-1.tar.gz has SHA-256 {sha256(OTHER)}, not "
                                  f"{sha256(GOOD)}: refused\n"),
        ]
        for sum_, status, out, err in cases:
            with self.subTest(sum=sum_):
                self.assertEqual(self.run_script("provide_archives", ["shared-1.tar.gz"],
                                                 f"{sum_}  shared-1.tar.gz"), (status, out, err))
        self.assertEqual((self.upstream.asked, self.cached()), ([], []))

    def test_the_sums_a_build_is_keyed_on_are_the_shared_ones_or_the_release_files(self):
        shared_sums = f"{'1' * 64}  a-1.tar.gz\n{'2' * 64}  b-1.tar.gz"
        release_sums = f"{sha256(GOOD)}  a-1.tar.gz\n{sha256(GOOD)}  b-1.tar.gz\n"
        self.assertEqual(self.run_script("archives_in_use", ["a-1.tar.gz", "b-1.tar.gz"], shared_sums),
                         (0, release_sums, ""))
        os.makedirs(self.shared)
        self.assertEqual(self.run_script("archives_in_use", ["a-1.tar.gz", "b-1.tar.gz"], shared_sums),
                         (0, shared_sums + "\n", ""))


class EveryPortsArchiveHasAnAddress(unittest.TestCase):
    def test_each_archive_that_a_port_names_has_an_upstream_address_and_sum(self):
        for port, variable in (("windows", "windows_satellite_sums"), ("web", "web_upstream_sums")):
            with self.subTest(port=port):
                recipe = os.path.join(SOURCE_DIR, "ports", port, "libraries.sh")
                script = f'. "$1"; . "$2"; archives_in_use /nonexistent "${variable}"'
                result = subprocess.run(["bash", "-c", script, "test", SCRIPT, recipe],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                names = [line.split()[1] for line in result.stdout.splitlines()]
                self.assertGreaterEqual(len(names), 3)
                self.assertTrue(all(len(line.split()[0]) == 64 for line in result.stdout.splitlines()))


if __name__ == "__main__":
    unittest.main()

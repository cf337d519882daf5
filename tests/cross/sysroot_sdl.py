"""Which SDL 1.2 libraries a sysroot for another CPU has, told apart as tests/system/sdl_library.py tells the
machine's own: by what a file is, not by its folder. A library of another CPU cannot be loaded here to ask
its SDL_Linked_Version, so its version is that of the Debian package that installed the file, from the
sysroot's own dpkg database (ports/other-cpus/sysroot.sh writes it); sdl12-compat's packages carry its
release (1.2.60, 1.2.68), classic SDL's its own (1.2.15). A Debian 12 sysroot has two libraries: classic SDL
as its own and sdl12-compat in its folder. A Debian 13 sysroot has one: its own SDL 1.2 is sdl12-compat,
and the folder links to that same file.

Run as a program, prints each distinct library of the sysroot, one line each, the sysroot's own first: the
library (classic or compat), its version, and the folder to put first in LD_LIBRARY_PATH, given by its path
in the sysroot ("-" for the sysroot's own):
    sysroot_sdl.py SYSROOT TRIPLE"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "system"))
import sdl_library  # noqa: E402  (the machine's own side, which names the libraries and their numbering)

SYSTEMS_OWN = "-"


def compat_folder(triple):
    return "/usr/lib/%s/sdl12-compat" % triple


def dpkg_query(sysroot, *arguments):
    return subprocess.run(["dpkg-query", "--admindir=" + os.path.join(sysroot, "var", "lib", "dpkg")] +
                          list(arguments), capture_output=True, text=True, check=True, timeout=60).stdout


def version_of(sysroot, path):
    """(major, minor, patch) of the SDL 1.2 file at `path` (in the sysroot, links followed), from the version
    of the package that installed it: "1.2.15+dfsg2-8" is 1.2.15, "1.2.68-3" is 1.2.68."""
    real = os.path.realpath(path)
    # The database names each file by the sysroot's path when it was made: matched by its path inside.
    inside = os.path.relpath(real, os.path.realpath(sysroot))
    package = dpkg_query(sysroot, "-S", "*/" + inside).split(": ", 1)[0]
    version = dpkg_query(sysroot, "-W", "-f", "${Version}", package)
    upstream = re.match(r"(?:\d+:)?(\d+)\.(\d+)\.(\d+)", version)
    if upstream is None:
        raise AssertionError("%s (of %s) has the version %r, which is no SDL 1.2 release" % (real, package, version))
    return tuple(int(part) for part in upstream.groups())


def library_at(sysroot, path):
    """Which library the SDL 1.2 file at `path` in the sysroot is, by its version."""
    return sdl_library.kind_of(version_of(sysroot, path))


def installed(sysroot, triple):
    """{library: (folder to put first in LD_LIBRARY_PATH, or None for the sysroot's own; its version)} for
    each distinct SDL 1.2 of the sysroot: its own first, then sdl12-compat's folder when that holds another
    file."""
    own = os.path.join(sysroot, "usr", "lib", triple)
    folder = os.path.join(sysroot, compat_folder(triple).lstrip("/"))
    return sdl_library.distinct((given, probe(sysroot, os.path.join(where, sdl_library.SONAME)))
                                for given, where in ((None, own), (folder, folder)))


def probe(sysroot, path):
    """(version, the file itself) of the SDL 1.2 file at `path`, or None where there is none."""
    return (version_of(sysroot, path), os.path.realpath(path)) if os.path.exists(path) else None


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    libraries = installed(*argv)
    if not libraries:
        sys.exit("No SDL 1.2 in the sysroot %s" % argv[0])
    for library, (folder, version) in libraries.items():
        print(library, ".".join(map(str, version)), folder or SYSTEMS_OWN)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

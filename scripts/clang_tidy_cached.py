#!/usr/bin/env python3
"""clang-tidy over the given translation units, two at a time, with a cache of the units it found clean.

A unit is checked again unless the same clang-tidy, with the same .clang-tidy files, already found the same
unit clean: the unit as the preprocessor gives it (so every header it includes counts) and its compile
command, both with the checkout's own folder written as ROOT, so that a fresh clone finds what another
clone's run found. Only clean results are kept; a unit with findings is checked on every run.

Usage: clang_tidy_cached.py CLANG_TIDY COMPILE_COMMANDS_FOLDER ROOT UNIT...
Environment: Q47_LINT_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/q47-lint); Q47_LINT_CACHE=off checks
every unit."""

import hashlib
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

JOBS = 2


def cache_folder():
    chosen = os.environ.get("Q47_LINT_CACHE")
    if chosen:
        return None if chosen == "off" else chosen
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "q47-lint")


def configuration(tidy, root):
    """What every unit's result depends on beyond the unit: the tool's version and its settings files."""
    digest = hashlib.sha256(subprocess.run([tidy, "--version"], capture_output=True, check=True).stdout)
    for parent, folders, names in sorted(os.walk(root)):
        folders[:] = sorted(f for f in folders if not f.startswith(("build", ".git", "node_modules")))
        if ".clang-tidy" in names:
            path = os.path.join(parent, ".clang-tidy")
            digest.update(os.path.relpath(path, root).encode())
            with open(path, "rb") as settings:
                digest.update(settings.read())
    return digest.hexdigest()


def preprocessed(entry):
    """The unit through the preprocessor, by its own compile command; None when that fails."""
    words = shlex.split(entry["command"])
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            kept.append(word)
    result = subprocess.run(kept + ["-E", "-o", "-"], cwd=entry["directory"], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def unit_key(entry, root, settings):
    text = preprocessed(entry)
    if text is None:
        return None
    digest = hashlib.sha256(settings.encode())
    for part in (entry["command"].encode(), entry["file"].encode(), text):
        digest.update(part.replace(root.encode(), b"ROOT"))
        digest.update(b"\0")
    return digest.hexdigest()


def main():
    tidy, database, root, *units = sys.argv[1:]
    root = os.path.realpath(root)
    with open(os.path.join(database, "compile_commands.json")) as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    cache = cache_folder()
    settings = configuration(tidy, root) if cache else ""
    if cache:
        os.makedirs(cache, exist_ok=True)

    def check(unit):
        entry = entries.get(os.path.realpath(unit))
        key = unit_key(entry, root, settings) if cache and entry else None
        if key and os.path.exists(os.path.join(cache, key)):
            return 0, ""
        result = subprocess.run([tidy, "-p", database, "--quiet", unit], capture_output=True, text=True)
        if result.returncode == 0 and key:
            open(os.path.join(cache, key), "w").close()
        return result.returncode, result.stdout + result.stderr

    with ThreadPoolExecutor(max_workers=JOBS) as pool:
        results = list(pool.map(check, units))
    failed = False
    for status, output in results:
        sys.stdout.write(output)
        failed = failed or status != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

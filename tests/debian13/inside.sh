#!/usr/bin/env bash
# Runs inside the Debian 13 root (stage.sh), on a copy of the checkout in /tmp/q47: the README's command
# that starts the demo, its window checked and closed; then the build with warnings as errors and its
# CTest suite, whose SDL 1.2 here is sdl12-compat, the system's own.
set -euo pipefail
cd /tmp/q47
mkdir -p "$HOME"
export SDL_AUDIODRIVER=dummy
echo "Debian $(cat /etc/debian_version); SDL 1.2 $(dpkg-query -W -f='${Version}' libsdl1.2debian); $(g++ --version | head -1)"

echo "== scripts/run.sh, its window in Xvfb"
python3 tests/debian13/check_run.py

echo "== build-test, warnings as errors"
scripts/build.sh build-test -DQ47_WERROR=ON
echo "== tests in build-test"
cd build-test
ctest --output-on-failure -j2 --timeout 1200

#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration, and runs every test headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Each stage says when it ended, counted from the start, so a slow run shows where its time went.
elapsed() { echo "-- $1 done at $SECONDS s"; }
"$root/scripts/setup.sh" packages-run.txt packages-test.txt
"$root/scripts/build.sh" build-test -DQ47_WERROR=ON
"$root/scripts/build.sh" build-asan -DQ47_WERROR=ON -DQ47_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQ47_BENCHMARKS=OFF
# The Windows zip, cross-built (the library stack comes from its cache when it is there).
"$root/ports/windows/build.sh"
elapsed "builds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for folder in build-test build-asan; do
  echo "== tests in $folder"
  (cd "$root/$folder" && ctest --output-on-failure -j2 --timeout 1200) || status=1
  elapsed "tests in $folder"
done
# The Windows build under Wine in Xvfb, against build-test's tools; a missing Wine fails here. The test
# programs that drive Wine and the browsers are bounded in time: a hang there fails its stage, not the run.
echo "== Windows tests under Wine"
(cd "$root/tests/windows" && Q47_BUILD_DIR="$root/build-test" Q47_SOURCE_DIR="$root" \
  Q47_WINDOWS_BUILD_DIR="$root/build-windows" timeout -k 30 1200 /usr/bin/python3 -m unittest -v test_wine) || status=1
elapsed "Windows tests"
# The web page: built to WebAssembly (the library stack from its cache when it is there), then opened in
# Debian's Chromium and Firefox ESR headless and in WebKitGTK in an Xvfb of the tests' own, against
# build-test's tools; a missing browser or driver fails here.
echo "== web page tests in Chromium, Firefox ESR and WebKitGTK"
"$root/ports/web/build.sh" || status=1
(cd "$root/tests/web" && npm ci --silent --no-audit --no-fund && Q47_BUILD_DIR="$root/build-test" \
  Q47_SOURCE_DIR="$root" Q47_WEB_BUILD_DIR="$root/build-web" timeout -k 30 1500 node --test) || status=1
elapsed "web page tests"
# The builds for arm64, 32-bit armhf and big-endian s390x under qemu-user, and the arm64 and armhf Debian
# packages (docs/CPUS.md).
timeout -k 30 2400 "$root/ports/other-cpus/test.sh" || status=1
elapsed "other CPUs"
# The renderer and the text readers under libFuzzer, about a minute each; a finding fails the run.
"$root/scripts/fuzz.sh" 60 || status=1
elapsed "fuzzing"
# Layout, clang-tidy and cppcheck over every C++ source: any finding fails the run.
echo "== lint"
"$root/scripts/lint.sh" || status=1
elapsed "lint"
exit $status

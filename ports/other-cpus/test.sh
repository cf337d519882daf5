#!/usr/bin/env bash
# The builds for other CPUs under qemu-user: for arm64, for 32-bit armhf and for big-endian s390x, the unit
# tests on each distinct SDL 1.2 library of the sysroot, and the tools' outputs compared byte for byte with
# those of the machine's own build (build-test, which scripts/test.sh makes first, and this script too when
# run alone). Then the arm64 and armhf Debian packages, checked with lintian. The sysroot is of this
# machine's Debian release: on Debian 12 classic SDL and sdl12-compat, on Debian 13 sdl12-compat alone.
# Usage: test.sh [ARCH…]     (default: every architecture of architectures.txt: arm64 armhf s390x)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=architecture.sh
. "$root/ports/other-cpus/architecture.sh"
if [ $# -eq 0 ]; then
  mapfile -t every < <(architectures)
  set -- "${every[@]}"
fi
for arch in "$@"; do install_tools "$arch"; done
debian_release
# Built as scripts/test.sh builds it, so that a run of its own on a fresh clone has the tools to compare with.
"$root/scripts/build.sh" build-test -DQ47_WERROR=ON
# Each architecture's sysroot is made or found once and held for the whole run, and the build, the tests
# and the package all use that one, even when the run goes past the daily look at Debian's index.
unset Q47_SYSROOT
declare -A sysroots unit_tests folders versions
status=0
for arch in "$@"; do
  architecture "$arch"
  # Without its sysroot an architecture goes untested, the run fails, and the others are still tested.
  if ! use_sysroot "$arch"; then
    echo "== no $arch sysroot: $arch not tested"
    status=1
    continue
  fi
  sysroots[$arch]=$sysroot
  Q47_SYSROOT=$sysroot "$root/ports/other-cpus/build.sh" "$arch"
  build="$root/build-$arch"
  # The sysroot's libraries, each told by its version (tests/cross/sysroot_sdl.py): the library, its
  # version and its folder ("-": the sysroot's own). A folder is named by its path in the sysroot: qemu-arm
  # 7.2 does not map the sysroot into the statx calls with which the loader checks each folder of the
  # path, so it would find /usr/lib/TRIPLE/… missing.
  listing=$(/usr/bin/python3 "$root/tests/cross/sysroot_sdl.py" "$sysroot" "$triple") || { status=1; continue; }
  folders=()
  while read -r library version folder; do
    folders[$library]=$folder
    versions[$library]=$version
  done <<<"$listing"
  if [ -z "${folders[classic]:-}" ]; then
    echo "== classic SDL is not in a $release sysroot (its SDL 1.2 is sdl12-compat ${versions[compat]}):" \
      "not tested on $arch"
  fi
  libraries=()
  for library in classic compat; do [ -z "${folders[$library]:-}" ] || libraries+=("$library"); done
  # The unit tests on the libraries side by side: each is one emulated process, on one core.
  for library in "${libraries[@]}"; do
    library_path=${folders[$library]}
    [ "$library_path" != - ] || library_path=
    (cd "$root" && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy Q47_SDL_LIBRARY="$library" \
      ${library_path:+LD_LIBRARY_PATH=$library_path} \
      "$root/ports/other-cpus/run.sh" "$arch" "$sysroot" "$build/tests/q47_unit_tests" --gtest_brief=1 \
      >"$build/unit-tests-$library.log" 2>&1) &
    unit_tests[$library]=$!
  done
  for library in "${libraries[@]}"; do
    wait "${unit_tests[$library]}" || status=1
    echo "== unit tests, $arch, $library SDL"
    cat "$build/unit-tests-$library.log"
  done
  for library in "${libraries[@]}"; do
    echo "== tools' outputs against x86_64, $arch, $library SDL"
    (cd "$root/tests/cross" && Q47_SOURCE_DIR="$root" Q47_BUILD_DIR="$root/build-test" Q47_CROSS_BUILD_DIR="$build" \
      Q47_CROSS_ARCH="$arch" Q47_SYSROOT="$sysroot" Q47_SDL_LIBRARY="$library" \
      /usr/bin/python3 -m unittest test_same_outputs) || status=1
  done
done
# The packages for the Raspberry Pi, as a user of the Raspberry Pi OS of this machine's release would
# install them: arm64 for the 64-bit system, armhf for the 32-bit one. Each is lintian-clean, and its
# q47-render draws the same frame from the data it installs as the machine's own build does.
for arch in "$@"; do
  case "$arch" in arm64|armhf) ;; *) continue ;; esac
  [ -n "${sysroots[$arch]:-}" ] || continue
  echo "== the $arch Debian package"
  sysroot=${sysroots[$arch]}
  if deb=$(Q47_SYSROOT=$sysroot "$root/ports/other-cpus/package.sh" "$arch"); then
    unpacked="$root/build-$arch/package/unpacked"
    rm -rf "$unpacked" && dpkg -x "$deb" "$unpacked"
    frame=(--seed 47 --frame -1 --scale 2)
    "$root/build-test/tools/q47-render" "${frame[@]}" --data "$root/data" --out "$unpacked/native.png"
    SDL_VIDEODRIVER=dummy "$root/ports/other-cpus/run.sh" "$arch" "$sysroot" \
      "$unpacked/usr/libexec/q47/q47-render" "${frame[@]}" --data "$unpacked/usr/share/games/q47/data" \
      --out "$unpacked/packaged.png"
    if cmp "$unpacked/native.png" "$unpacked/packaged.png"; then
      echo "$(basename "$deb"): lintian without error or warning; its q47-render draws the x86_64 frame"
    else
      status=1
    fi
  else
    status=1
  fi
done
exit $status

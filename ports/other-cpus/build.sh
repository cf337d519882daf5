#!/usr/bin/env bash
# Cross-builds q47, its tools and its unit tests for another CPU, into build-ARCH, against a sysroot of
# that architecture and of this machine's Debian release (made once and cached by sysroot.sh; the one in
# Q47_SYSROOT when it is set). Quiet when nothing changed.
# Usage: build.sh ARCH [cmake options…]     (ARCH: a line of architectures.txt: arm64, armhf or s390x)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
arch=$1; shift
# shellcheck source=architecture.sh
. "$root/ports/other-cpus/architecture.sh"
install_tools "$arch"
use_sysroot "$arch"
build="$root/build-$arch"
# What its package holds and the unit tests: the native build's seam and system test programs have no use
# on the other CPU.
cross_targets=(q47_package_files q47_unit_tests)
# A new sysroot (a point release) is a new configuration.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Q47_SYSROOT:PATH=$sysroot" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
"$root/scripts/build.sh" "build-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/ports/other-cpus/toolchain.cmake" \
  -DQ47_CROSS_ARCH="$arch" -DQ47_SYSROOT:PATH="$sysroot" -DQ47_WERROR=ON -DQ47_BENCHMARKS=OFF "$@" \
  --targets "${cross_targets[@]}"

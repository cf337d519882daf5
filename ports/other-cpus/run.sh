#!/usr/bin/env bash
# Runs a program of another CPU under qemu-user, with the libraries of its sysroot.
# Usage: run.sh ARCH SYSROOT PROGRAM [ARGUMENTS…]
# Without binfmt_misc the kernel cannot start such a program itself, so a program that starts itself
# again (GoogleTest's death tests run argv[0]) is given this script as its argv[0]: the script is
# re-entered with the program's own arguments only and finds the program and the emulator in the
# environment it exported.
set -euo pipefail
if [ -n "${Q47_CROSS_PROGRAM:-}" ] && [ "${1:-}" != "$Q47_CROSS_ARCH" ]; then
  program=$Q47_CROSS_PROGRAM
else
  export Q47_CROSS_ARCH=$1 Q47_CROSS_SYSROOT=$2 Q47_CROSS_PROGRAM=$3
  program=$3
  shift 3
fi
# shellcheck source=architecture.sh
. "$(dirname "$(realpath "$0")")/architecture.sh"
architecture "$Q47_CROSS_ARCH"
exec "$emulator" -L "$Q47_CROSS_SYSROOT" -0 "$(realpath "$0")" "$program" "$@"

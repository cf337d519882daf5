#!/usr/bin/env bash
# Configures and builds one build folder quietly; the log is shown only when a step fails. The options are
# given to every configure, so that a folder made before an option existed still gets it.
# Usage: build.sh FOLDER [cmake options…] [--targets TARGET…]   (default: every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1; shift
options=() targets=()
while [ $# -gt 0 ] && [ "$1" != --targets ]; do options+=("$1"); shift; done
[ $# -eq 0 ] || { shift; targets=(--target "$@"); }
log="$root/$folder.log"
# ccache, where it is installed, keeps the objects for the next build folder or clone: paths below the
# checkout are hashed relative to it, so a fresh clone finds the objects that another compiled.
launcher=
if command -v ccache >/dev/null; then
  launcher=ccache
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
fi
cmake -S "$root" -B "$root/$folder" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
  "${options[@]}" >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$root/$folder" -j"$(nproc)" "${targets[@]}" >"$log" 2>&1 || { cat "$log"; exit 1; }

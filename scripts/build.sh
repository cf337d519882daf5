#!/usr/bin/env bash
# Configures and builds one build folder quietly; the log is shown only when a step fails. The options are
# given to every configure, so that a folder made before an option existed still gets it.
# Usage: build.sh FOLDER [cmake options…]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1; shift
log="$root/$folder.log"
cmake -S "$root" -B "$root/$folder" "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$root/$folder" -j"$(nproc)" >"$log" 2>&1 || { cat "$log"; exit 1; }

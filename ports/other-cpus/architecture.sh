# shellcheck shell=bash
# Sourced by the scripts of this folder: the Debian architectures of architectures.txt.
architectures_table="$(dirname "${BASH_SOURCE[0]}")/architectures.txt"

# The architectures, one per line.
architectures() {
  sed -n 's/^\([a-z0-9]\+\) .*/\1/p' "$architectures_table"
}

# architecture ARCH sets triple, processor and emulator, or fails with a line naming the architectures.
architecture() {  # arch
  local name
  while read -r name triple processor emulator; do
    case "$name" in ''|'#'*) continue ;; esac
    [ "$name" != "$1" ] || return 0
  done <"$architectures_table"
  echo "No cross build for $1: $(architectures | xargs)" >&2
  return 1
}

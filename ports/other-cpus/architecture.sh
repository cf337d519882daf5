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
  # shellcheck disable=SC2034  # read by the scripts that source this file
  while read -r name triple processor emulator; do
    case "$name" in ''|'#'*) continue ;; esac
    [ "$name" != "$1" ] || return 0
  done <"$architectures_table"
  echo "No cross build for $1: $(architectures | xargs)" >&2
  return 1
}

# debian_release sets suite (bookworm or trixie) and release ("Debian 12" or "Debian 13") from this
# machine's own release: a cross build is made against a sysroot of the release it is built on, as a package
# built natively on a release is for that release. Any other release fails in one line naming the two.
# shellcheck disable=SC2034  # read by the scripts that source this file
debian_release() {
  local codename
  codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | tr -d '"')
  case "$codename" in
    bookworm) release="Debian 12" ;;
    trixie) release="Debian 13" ;;
    *) echo "No cross build on ${codename:-this system}: only on Debian 12 (bookworm) or 13 (trixie)" >&2
       return 1 ;;
  esac
  suite=$codename
}

# install_tools ARCH installs this folder's packages (the cross compilers and qemu-user) and the test
# packages (what the Debian package needs) when the architecture's compiler or emulator is missing, as on a
# fresh machine: so each script of this folder runs on its own there, as the Windows and web builds do.
install_tools() {  # arch
  architecture "$1" || return 1
  command -v "$triple-g++" >/dev/null && command -v "$emulator" >/dev/null && return 0
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/setup.sh" packages-run.txt packages-test.txt ports/other-cpus/packages.txt
}

# use_sysroot ARCH sets sysroot to the architecture's sysroot, made by sysroot.sh when need be, and holds it
# while this shell runs: sysroot.sh removes no sysroot that a run holds. A sysroot given in Q47_SYSROOT (a
# calling script holds it) is used as it is, so that a whole run builds and tests against one sysroot.
use_sysroot() {  # arch
  if [ -n "${Q47_SYSROOT:-}" ]; then
    sysroot=$Q47_SYSROOT
    return 0
  fi
  local attempt fd
  for attempt in 1 2 3; do
    sysroot=$("$(dirname "${BASH_SOURCE[0]}")/sysroot.sh" "$1") || return 1
    # Removed between sysroot.sh and the lock: the next call makes it again.
    exec {fd}<"$sysroot/.complete" || continue
    flock -s "$fd"
    [ -f "$sysroot/.complete" ] && return 0
    exec {fd}<&-
  done
  echo "The $1 sysroot was removed each time it was made (attempt $attempt)" >&2
  return 1
}

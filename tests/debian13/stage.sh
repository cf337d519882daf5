#!/usr/bin/env bash
# The test command on the current Debian, 13: a fresh Debian 13 root made with mmdebstrap and the
# project's own package lists, kept in a cache; the checkout copied into it; and inside, the README's
# scripts/run.sh with its window checked, then the build with warnings as errors and its CTest suite on the
# root's SDL 1.2, which is sdl12-compat (inside.sh). The machine's own system is not touched: the root is
# entered in a mount namespace of its own, which takes its mounts with it when the stage ends.
#
# The root is made once per month and per change of this folder or of the package lists, so that Debian's
# point releases reach it; making it takes a few minutes and about 4 GB. Runs that use a root hold it, and
# an older root is removed only when no run holds it.
# Usage: stage.sh [--root]   (as root: mmdebstrap, mount and chroot need it; --root makes the root, or finds
#                             it made, and ends there)
#
# Environment:
#   Q47_DEBIAN_MIRROR   the Debian archive; default deb.debian.org
#   Q47_DEBIAN13_CACHE  where the roots and their ccache are kept; default ${XDG_CACHE_HOME:-~/.cache}/q47-debian13
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
mirror=${Q47_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${Q47_DEBIAN13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q47-debian13}
suite=trixie

[ "$(id -u)" -eq 0 ] || { echo "the Debian 13 stage runs as root (mmdebstrap, mount and chroot)"; exit 1; }
for tool in mmdebstrap unshare chroot flock; do
  command -v "$tool" >/dev/null || { echo "the Debian 13 stage needs $tool (scripts/setup.sh packages-test.txt)"; exit 1; }
done

# The root depends on the month, the archive, this script and the package lists, not on what runs inside.
key=$( { date -u +%Y-%m; echo "$mirror"; cat "$0" "$checkout/scripts/setup.sh" "$checkout/scripts/packages-run.txt" \
         "$checkout/scripts/packages-test.txt"; } | sha256sum | cut -c1-16)
system="$cache/root-$key"

# One run at a time makes a root or removes one; a run that uses a root holds its lock shared.
mkdir -p "$cache/ccache"
exec 9>"$cache/make.lock"
flock 9
if [ ! -f "$system/.complete" ]; then
  echo "Making the Debian 13 root in $system…"
  rm -rf "$system"
  # The release with its point updates and security updates, as Debian's installer sets a machine up: a
  # browser of the release alone can be many versions behind the one its users run.
  mmdebstrap --quiet --variant=apt --include=git,ca-certificates "$suite" "$system" "deb $mirror $suite main" \
    "deb $mirror $suite-updates main" "deb http://security.debian.org/debian-security $suite-security main"
  # The package lists through the project's own set-up, as a user's fresh machine runs it.
  mkdir -p "$system/tmp/setup"
  cp "$checkout/scripts/setup.sh" "$checkout/scripts/packages-run.txt" "$checkout/scripts/packages-test.txt" \
    "$system/tmp/setup/"
  unshare --mount --propagation private -- bash -c '
    set -e
    mount -t proc proc "$1/proc"
    mount --rbind /dev "$1/dev"
    chroot "$1" /tmp/setup/setup.sh packages-run.txt packages-test.txt' - "$system"
  rm -rf "$system/tmp/setup" "$system"/var/cache/apt/archives/*.deb
  mkdir -p "$system/var/cache/q47-ccache"
  touch "$system/.complete"
fi
exec 8<"$system/.complete"
flock -s 8
for older in "$cache"/root-*; do
  [ "$older" != "$system" ] && [ -d "$older" ] || continue
  # Held by a run that is still going: left for a later run to remove.
  if (flock -n -x 7 || exit 1; rm -rf "$older") 7<"$older/.complete" 2>/dev/null; then
    echo "Removed the older Debian 13 root $older"
  fi
done
flock -u 9
[ "${1:-}" != --root ] || exit 0

# The checkout as it stands, uncommitted changes too, copied into a fresh /tmp of the root's own.
unshare --mount --propagation private -- bash -c '
  set -e
  system=$1 checkout=$2 cache=$3
  mount -t proc proc "$system/proc"
  mount --rbind /dev "$system/dev"
  mount -t sysfs sysfs "$system/sys"
  mount -t tmpfs tmpfs "$system/tmp"
  mount --bind "$cache/ccache" "$system/var/cache/q47-ccache"
  mkdir "$system/tmp/q47"
  (cd "$checkout" && git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf -) |
    tar -xf - -C "$system/tmp/q47"
  exec chroot "$system" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/tmp/home LANG=C.UTF-8 CCACHE_DIR=/var/cache/q47-ccache /tmp/q47/tests/debian13/inside.sh' \
  - "$system" "$checkout" "$cache"

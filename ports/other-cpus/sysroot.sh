#!/usr/bin/env bash
# Prints the folder of a sysroot for another CPU (arm64, armhf, s390x), made once and then cached, of the
# machine's own Debian release (12 or 13; debian_release in architecture.sh): the architecture's .deb files
# of the SDL 1.2 stack, sdl12-compat and GoogleTest, with everything they depend on, fetched through an
# apt configuration and state of our own and unpacked with dpkg -x. The machine's dpkg database and apt
# set-up stay as they were.
# Runs that use a sysroot hold it (use_sysroot in architecture.sh): an older sysroot is removed only when
# no run holds it.
# Usage: sysroot.sh ARCH
#
# Environment:
#   Q47_DEBIAN_MIRROR  the Debian archive; default deb.debian.org
#   Q47_CROSS_CACHE    where the sysroots are kept, a folder per release; default ${XDG_CACHE_HOME:-~/.cache}/q47-cross
set -euo pipefail
arch=$1
# shellcheck source=architecture.sh
. "$(dirname "$0")/architecture.sh"
debian_release
mirror=${Q47_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# A folder of each release's own: its index, its lock and its sysroots, so that releases never mix.
cache=${Q47_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q47-cross}/$suite
# What the programs and the unit tests are built and run against; the rest comes as their dependencies.
# On Debian 13 libsdl1.2-dev is sdl12-compat's, and libsdl1.2-compat's folder links to that same library.
packages=(libsdl1.2-dev libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev libsdl-net1.2-dev
          libsdl1.2-compat libgtest-dev libstdc++6 libpugixml-dev libcli11-dev)

aptdir="$cache/apt-$arch"
apt_options=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
             -o "Dir::Etc::Preferences=$aptdir/preferences" -o "Dir::Etc::PreferencesParts=$aptdir/preferences.d"
             -o "Dir::State=$aptdir/state" -o "Dir::State::status=$aptdir/state/status" -o "Dir::Cache=$aptdir/cache"
             -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch" -o "APT::Install-Recommends=false"
             -o "Debug::NoLocking=true" -qq)
# As root, apt hands downloads to its _apt user, which may not write into the cache.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o "APT::Sandbox::User=root")

# One run at a time reads this architecture's index and makes or removes its sysroots; another waits, then
# finds the sysroot made.
mkdir -p "$cache"
exec 9>"$cache/$arch.lock"
flock 9

package_index() {  # [find conditions…]
  find "$aptdir/state/lists" -maxdepth 1 -name '*Packages*' "$@" 2>/dev/null
}
# The package index is read again once a day, so that a point release is picked up; offline, the last
# one read still serves.
if [ -z "$(package_index -mtime -1)" ] || ! grep -qF " $mirror $suite main" "$aptdir/sources.list" 2>/dev/null; then
  mkdir -p "$aptdir/sources.list.d" "$aptdir/preferences.d" "$aptdir/state/lists/partial" "$aptdir/cache/archives/partial"
  # An empty dpkg status: apt resolves every dependency down to libc, as for a machine of its own.
  : >"$aptdir/state/status"
  cat >"$aptdir/sources.list" <<EOF
deb [arch=$arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main
deb [arch=$arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite-updates main
deb [arch=$arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.debian.org/debian-security $suite-security main
EOF
  if ! apt-get "${apt_options[@]}" update >&2; then
    [ -n "$(package_index)" ] || exit 1
    echo "Debian's archive did not answer: using the package index read on an earlier day" >&2
  fi
fi

# The cache key: the exact versions apt would fetch, so that a point release makes a new sysroot.
versions=$(apt-get "${apt_options[@]}" install --simulate "${packages[@]}" | sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1 \2/p' | sort)
[ -n "$versions" ] || { echo "apt found no $arch packages to fetch" >&2; exit 1; }
key=$( { printf '%s\n' "$versions"; cat "$0"; } | sha256sum | cut -c1-16)
sysroot="$cache/$arch-$key"

if [ ! -f "$sysroot/.complete" ]; then
  echo "Making the $arch sysroot in $sysroot…" >&2
  rm -f "$aptdir"/cache/archives/*.deb
  if ! apt-get "${apt_options[@]}" install --download-only -y "${packages[@]}" >&2; then
    echo "Debian's archive ($mirror) did not serve every $arch package of $suite (above): no $arch sysroot" >&2
    exit 1
  fi
  # What a stopped run left half made.
  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  # A dpkg database of the sysroot's own, which dpkg-shlibdeps --admindir reads for the Depends of a
  # package built here: each package's shlibs and symbols files, and its files under their paths on
  # this machine.
  admindir="$sysroot/var/lib/dpkg"
  mkdir -p "$admindir/info" "$admindir/updates"
  # Format 1 names the files of a Multi-Arch: same package with its architecture, as below.
  echo 1 >"$admindir/info/format"
  for deb in "$aptdir"/cache/archives/*.deb; do
    dpkg -x "$deb" "$sysroot"
    name=$(dpkg-deb -f "$deb" Package)
    [ "$(dpkg-deb -f "$deb" Multi-Arch)" != same ] || name="$name:$arch"
    { dpkg-deb -f "$deb"; echo "Status: install ok installed"; echo; } >>"$admindir/status"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' -e "s|^|$sysroot|" \
      >"$admindir/info/$name.list"
    control=$(mktemp -d)
    dpkg-deb -e "$deb" "$control"
    for file in shlibs symbols; do
      [ ! -f "$control/$file" ] || cp "$control/$file" "$admindir/info/$name.$file"
    done
    rm -rf "$control"
  done
  # Links that Debian's packages make absolute (/lib/…) are made relative, to name files inside the sysroot.
  find "$sysroot" -type l -lname '/*' | while read -r link; do
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$(readlink "$link")")" "$link"
  done
  # Debian 13's packages put everything under /usr, and the links /lib → usr/lib and the like come with the
  # installed system, not with a package; the programs' loader is named /lib/ld-….so, which qemu-user
  # looks for in the sysroot. Debian 12's packages still fill /lib themselves, and it is left as it is.
  for folder in "$sysroot"/usr/{bin,sbin,lib,lib32,lib64,libx32}; do
    [ ! -d "$folder" ] || [ -e "$sysroot/${folder##*/}" ] || ln -s "usr/${folder##*/}" "$sysroot/${folder##*/}"
  done
  rm -f "$aptdir"/cache/archives/*.deb
  touch "$sysroot/.complete"
fi
# Sysroots of older versions go, unless a run holds one: it holds a shared lock on the .complete file. That
# file goes first, so a run that opened it just before sees it gone once it has the lock, and asks again.
for old in "$cache/$arch"-*; do
  if [ "$old" = "$sysroot" ] || [ ! -d "$old" ]; then continue; fi
  if [ -f "$old/.complete" ]; then
    exec 8<"$old/.complete"
    flock -xn 8 || { exec 8<&-; continue; }
    rm -f "$old/.complete"
  fi
  rm -rf "$old"
  exec 8<&-
done
echo "$sysroot"

#!/usr/bin/env bash
# Sourced by ports/windows/build.sh and ports/web/build.sh: where the upstream archives stand (fetched by
# upstream_archives.sh where they do not), and Debian's source
# packages read through an apt configuration of the build's own (in $cache/apt), so that the machine's
# stays as it was. Needs $root and $cache; sets $satellites, $mirror, $aptdir and $apt_options.

# The satellite archives stand in shared/sources beside the repository or beside a folder above it; a
# clone made elsewhere (CI clones into a folder of its own) finds them likewise from the repository it
# was cloned from.
sources_above() {
  local dir=$1
  while [ -n "$dir" ] && [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    if [ -d "$dir/shared/sources" ]; then
      echo "$dir/shared/sources"
      return 0
    fi
  done
  return 1
}
default_satellites() {
  local origin
  sources_above "$root" && return
  if origin=$(git -C "$root" config --get remote.origin.url 2>/dev/null) && [ -d "$origin" ]; then
    sources_above "$(cd "$origin" && pwd)" && return
  fi
  echo "$root/../shared/sources"
}
satellites=${Q47_SATELLITE_SOURCES:-$(default_satellites)}
# shellcheck source-path=SCRIPTDIR source=upstream_archives.sh
. "$root/ports/upstream_archives.sh"
mirror=${Q47_DEBIAN_MIRROR:-http://deb.debian.org/debian}

aptdir="$cache/apt"
apt_options=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
             -o "Dir::Etc::Preferences=$aptdir/preferences" -o "Dir::Etc::PreferencesParts=$aptdir/preferences.d"
             -o "Dir::State=$aptdir/state" -o "Dir::Cache=$aptdir/cache" -qq)
# As root, apt hands downloads to its _apt user, which may not write into the cache.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o "APT::Sandbox::User=root")

apt_update() {
  mkdir -p "$aptdir/sources.list.d" "$aptdir/preferences.d" "$aptdir/state/lists/partial" "$aptdir/cache/archives/partial"
  cat >"$aptdir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main
EOF
  apt-get "${apt_options[@]}" update
}
source_index() {  # [find conditions…]
  find "$aptdir/state/lists" -maxdepth 1 -name '*Sources*' "$@" 2>/dev/null
}
# The source index is read again once a day, so that a point release of a library is picked up;
# offline, the last one read still serves.
if [ -z "$(source_index -mtime -1)" ] || ! grep -qF " $mirror bookworm main" "$aptdir/sources.list"; then
  if ! apt_update; then
    [ -n "$(source_index)" ] || exit 1
    echo "Debian's archive did not answer: using the source index read on an earlier day" >&2
  fi
fi

# The version apt would fetch of each source package, from the name of its .dsc (URL-encoded there).
source_version() {  # package
  local encoded
  encoded=$(apt-get "${apt_options[@]}" source --print-uris "$1" | sed -n "s/^'[^']*\/$1_\(.*\)\.dsc'.*/\1/p")
  printf '%b\n' "${encoded//%/\\x}"
}
# "package version" lines for the given source packages; fails when the archive lacks one.
debian_versions() {  # package…
  local package version
  for package in "$@"; do
    version=$(source_version "$package")
    [ -n "$version" ] || { echo "No source package $package in $mirror" >&2; return 1; }
    printf '%s %s\n' "$package" "$version"
  done
}

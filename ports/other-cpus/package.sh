#!/usr/bin/env bash
# The Debian package of a cross build (build-ARCH, made or brought up to date by build.sh first), made
# with the same cpack recipe as the machine's own, and checked with lintian. dpkg-shlibdeps finds the
# libraries' packages in the dpkg database of the sysroot (sysroot.sh writes one), so the Depends are
# those of the target's own shlibs and symbols files (the sysroot in Q47_SYSROOT when it is set). Prints
# the package's path.
# Usage: package.sh ARCH
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
arch=$1
# shellcheck source=architecture.sh
. "$root/ports/other-cpus/architecture.sh"
architecture "$arch"
use_sysroot "$arch"
# Standard output is the package's path alone; a failed build's log goes to standard error.
Q47_SYSROOT=$sysroot "$root/ports/other-cpus/build.sh" "$arch" >&2
build="$root/build-$arch"
work="$build/package"
rm -rf "$work" && mkdir -p "$work/debian"

# The programs as the package installs them, in the folder dpkg-shlibdeps expects of a package build.
cmake --install "$build" --component q47 --prefix "$work/debian/q47/usr" >/dev/null
touch "$work/debian/control"
mkdir -p "$work/debian/q47/DEBIAN"
programs=()
while IFS= read -r -d '' file; do
  [ "$(od -An -c -N4 "$file" | tr -d ' ')" != 177ELF ] || programs+=("${file#"$work/"}")
done < <(find "$work/debian/q47" -type f -print0)
[ ${#programs[@]} -gt 0 ] || { echo "No program in the $arch install" >&2; exit 1; }
depends=$(cd "$work" && DEB_HOST_ARCH=$arch dpkg-shlibdeps --admindir="$sysroot/var/lib/dpkg" \
  -l"$sysroot/usr/lib/$triple" -l"$sysroot/lib/$triple" -O -e "${programs[@]}" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { cat "$work/shlibdeps.log" >&2; echo "dpkg-shlibdeps gave no Depends for $arch" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
  -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work/out" -maxdepth 1 -name "*_$arch.deb")
[ -n "$deb" ] || { echo "cpack made no $arch package" >&2; exit 1; }
lintian --fail-on error,warning "$deb" >&2 || { echo "lintian: errors or warnings in $deb" >&2; exit 1; }
echo "$deb"

#!/usr/bin/env bash
# Builds q47 for 64-bit Windows: the SDL 1.2 library stack from source (cached outside the build tree),
# q47.exe, q47-map.exe and q47-render.exe, and build-windows/q47-VERSION-windows-x86_64.zip.
# Quiet when everything is already built.
#
# Environment:
#   Q47_SATELLITE_SOURCES  folder of SDL_image-1.2.12, SDL_ttf-2.0.11 and SDL_net-1.2.8 (.tar.gz);
#                          default ../shared/sources beside the repository, or beside the one it was cloned from
#   Q47_DEBIAN_MIRROR      the Debian archive that serves the other sources; default deb.debian.org
#   Q47_WINDOWS_CACHE      where the library builds are kept; default ${XDG_CACHE_HOME:-~/.cache}/q47-windows
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/setup.sh" packages-run.txt packages-test.txt

host=x86_64-w64-mingw32
cache=${Q47_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q47-windows}
build="$root/build-windows"
# shellcheck source-path=SCRIPTDIR source=../library_sources.sh
. "$root/ports/library_sources.sh"
# shellcheck source-path=SCRIPTDIR source=libraries.sh
. "$root/ports/windows/libraries.sh"

versions=$(debian_versions "${windows_debian_sources[@]}") || exit 1
versions+=$'\n'  # the key has always ended the list with a newline
archive_sums=$(archives_in_use "$satellites" "$windows_satellite_sums") || exit 1

# --- The cache key: every input of the library builds.
key=$( {
  printf '%s' "$versions"
  printf '%s\n' "$archive_sums"
  dpkg-query -W gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32 mingw-w64-x86-64-dev libz-mingw-w64-dev
  cat "$root/ports/windows/libraries.sh"
} | sha256sum | cut -c1-16)
prefix="$cache/$key/prefix"
work="$cache/$key/work"
logs="$cache/$key/logs"
downloads="$cache/$key/sources"

# Another build (a second checkout, a test run beside it) may be making the same stack: one makes it while
# the other waits, then finds it made.
mkdir -p "$cache"
exec 9>"$cache/$key.lock"
flock 9
if [ ! -f "$prefix/.complete" ]; then
  satellites=$(provide_archives "$satellites" "$windows_satellite_sums") || exit 1
  for package in "${windows_debian_sources[@]}"; do
    version=$(sed -n "s/^$package //p" <<<"$versions")
    if [ ! -d "$downloads/$package" ]; then
      rm -rf "$downloads/$package.partial" && mkdir -p "$downloads/$package.partial"
      (cd "$downloads/$package.partial" && apt-get "${apt_options[@]}" source --download-only "$package=$version" >/dev/null)
      mv "$downloads/$package.partial" "$downloads/$package"
    fi
  done
  build_windows_libraries
  rm -rf "$work"
  touch "$prefix/.complete"
fi
flock -u 9

# --- The three programs, cross-compiled against that prefix.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Q47_WINDOWS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
"$root/scripts/build.sh" build-windows -DCMAKE_TOOLCHAIN_FILE="$root/ports/windows/toolchain.cmake" \
  -DQ47_WINDOWS_PREFIX:PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DQ47_WERROR=ON -DQ47_TESTS=OFF -DQ47_BENCHMARKS=OFF

# --- The zip: one folder with the programs, the DLLs they load, data/ and the licences.
version=$(sed -n 's/^project(q47 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="q47-$version-windows-x86_64"
stage="$build/zip/$name"
rm -rf "$build/zip" && mkdir -p "$stage/licences"
cp "$build/src/q47.exe" "$build/tools/q47-map.exe" "$build/tools/q47-render.exe" "$stage/"

# The DLLs a file imports, by name, as the loader would look them up.
imported_dlls() {  # file
  "$host-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
# Every DLL of the prefix that the programs load, directly or through another DLL. A DLL that is
# neither there nor part of Windows would stop the program at start: the build fails instead.
windows_system_dlls=" KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHELL32.dll WINMM.dll DINPUT.dll
  DSOUND.dll DDRAW.dll WS2_32.dll IPHLPAPI.dll msvcrt.dll ole32.dll OLEAUT32.dll COMDLG32.dll "
pending=("$stage"/*.exe)
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  while read -r dll; do
    if [ -f "$stage/$dll" ]; then continue; fi
    if [ -f "$prefix/bin/$dll" ]; then
      cp "$prefix/bin/$dll" "$stage/"
      pending+=("$stage/$dll")
    elif [[ " ${windows_system_dlls,,} " != *" ${dll,,} "* ]]; then
      echo "$(basename "$file") needs $dll, which is neither built here nor part of Windows" >&2
      exit 1
    fi
  done < <(imported_dlls "$file")
done
"$host-strip" --strip-unneeded "$stage"/*.dll "$stage"/*.exe

cp -R "$root/data" "$stage/data"
cp "$root/ports/windows/README.txt" "$stage/"
# The licence of everything in the folder: q47's own (the font's is in data/), the libraries', and
# the compiler runtime's and the mingw-w64 start-up code's, both linked into each program.
cp -R "$prefix/share/licences/." "$stage/licences/"
mkdir -p "$stage/licences/q47" "$stage/licences/zlib" "$stage/licences/gcc-runtime" "$stage/licences/mingw-w64"
cp "$root/LICENSE" "$stage/licences/q47/"
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licences/zlib/"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime/"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64/"
{
  echo "Where the source of each library in this folder comes from (Debian 12 \"bookworm\" source packages,"
  echo "built with Debian's patches, and the upstream release trees of three SDL satellite libraries):"
  echo
  printf '%s' "$versions" | sed 's/^/  Debian source package /'
  echo "  Debian package libz-mingw-w64 $(dpkg-query -W -f='${Version}' libz-mingw-w64) (zlib1.dll)"
  awk '{ sub(/\.tar\.gz$/, "", $2); print "  " $2 ", the upstream release tree (github.com/libsdl-org)" }' <<<"$windows_satellite_sums"
} >"$stage/licences/SOURCES.txt"

rm -f "$build/$name.zip"
(cd "$build/zip" && zip -q -r -X "../$name.zip" "$name")

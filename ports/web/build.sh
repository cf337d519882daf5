#!/usr/bin/env bash
# Builds q47 for the web browser: the SDL 1.2 library stack compiled to WebAssembly (cached outside the
# build tree), the program as one module, and build-web/q47-VERSION-web.zip with two pages: index.html with
# the module and the data in files beside it, to serve, and q47.html with everything inside, to open from
# the disk; and quarter-view.html, the lesson on how q47 draws, made from docs/QUARTER_VIEW.md, one file too.
# Quiet when everything is already built.
#
# Environment:
#   Q47_SATELLITE_SOURCES  folder of sdl12-compat-1.2.60, SDL_image-1.2.12, SDL_ttf-2.0.11 and
#                          SDL_net-1.2.8 (.tar.gz); default ../shared/sources beside the repository, or
#                          beside the one it was cloned from
#   Q47_DEBIAN_MIRROR      the Debian archive that serves the other sources; default deb.debian.org
#   Q47_WEB_CACHE          where the library builds are kept; default ${XDG_CACHE_HOME:-~/.cache}/q47-web
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/setup.sh" packages-run.txt packages-test.txt ports/web/packages.txt
# Debian's emcc finds its JavaScript modules (acorn among them) only here.
export NODE_PATH=/usr/share/nodejs

cache=${Q47_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q47-web}
build="$root/build-web"
# shellcheck source-path=SCRIPTDIR source=../library_sources.sh
. "$root/ports/library_sources.sh"
# shellcheck source-path=SCRIPTDIR source=libraries.sh
. "$root/ports/web/libraries.sh"

versions=$(debian_versions "${web_debian_sources[@]}") || exit 1
versions+=$'\n'  # the key has always ended the list with a newline
archive_sums=$(archives_in_use "$satellites" "$web_upstream_sums") || exit 1

# --- The cache key: every input of the library builds.
key=$( {
  printf '%s' "$versions"
  printf '%s\n' "$archive_sums"
  dpkg-query -W emscripten
  cat "$root/ports/web/libraries.sh" "$root"/ports/web/patches/*.patch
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
  satellites=$(provide_archives "$satellites" "$web_upstream_sums") || exit 1
  for package in "${web_debian_sources[@]}"; do
    if [ ! -d "$downloads/$package" ]; then
      rm -rf "$downloads/$package.partial" && mkdir -p "$downloads/$package.partial"
      # The version that the key names: the one apt picks, whose .dsc name carries no epoch (zlib's has one).
      (cd "$downloads/$package.partial" && apt-get "${apt_options[@]}" source --download-only "$package" >/dev/null)
      mv "$downloads/$package.partial" "$downloads/$package"
    fi
  done
  build_web_libraries
  rm -rf "$work"
  touch "$prefix/.complete"
fi
flock -u 9

# --- How the program links with the stack, for CMake's pkg-config look-up; rewritten on every run.
write_pkg_config() {  # name libraries…
  local name=$1
  shift
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
Name: $name
Description: $name in WebAssembly, as ports/web/build.sh builds it
Version: 0
Cflags: -I$prefix/include/SDL
Libs: -L$prefix/lib $*
PC
}
mkdir -p "$prefix/lib/pkgconfig"
write_pkg_config sdl -lSDL -lSDL2
write_pkg_config SDL_image -lSDL_image -lpng -lz
write_pkg_config SDL_ttf -lSDL_ttf -lfreetype -lz
write_pkg_config SDL_mixer -lSDL_mixer -lvorbisfile -lvorbis -logg
write_pkg_config SDL_net -lSDL_net
# The tools, configured beside the program though only the program is built, look for libpng.
write_pkg_config libpng -lpng -lz

# --- The program, as one module against that prefix.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Q47_WEB_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
log="$root/build-web.log"
# ccache, where it is installed, as in scripts/build.sh: it knows emcc's compiler, clang, by its version.
launcher=
if command -v ccache >/dev/null; then
  launcher=ccache
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
fi
{
  emcmake cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/ports/web/toolchain.cmake" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
    -DQ47_WEB_PREFIX:PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DQ47_WERROR=ON -DQ47_TESTS=OFF -DQ47_BENCHMARKS=OFF &&
  cmake --build "$build" --target q47 q47-one-file q47-lesson -j"${Q47_JOBS:-2}"
} >"$log" 2>&1 || { cat "$log"; exit 1; }

# --- The page's files: the module, the data package and the page to serve them with, and the one-file page.
version=$(sed -n 's/^project(q47 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="q47-$version-web"
stage="$build/zip/$name"
rm -rf "$build/zip" && mkdir -p "$stage/licences"
cp "$build/src/q47.js" "$build/src/q47.wasm" "$stage/"
python3 "$root/ports/web/make_page.py" "$root/ports/web/page.html" "$stage/index.html" --served
python3 "$root/ports/web/make_page.py" "$root/ports/web/page.html" "$stage/q47.html" \
  --inline "$build/ports/web/q47-one-file.js"
# The lesson page, made from the docs page with the lesson module inside, one file like q47.html.
/usr/bin/python3 "$root/ports/web/make_lesson.py" "$root/docs/QUARTER_VIEW.md" "$root/ports/web/lesson.html" \
  "$build/ports/web/q47-lesson.js" "$stage/quarter-view.html"
cp "$root/ports/web/README.txt" "$stage/"
# The four data files, read below data/ as the program reads them from its working folder, from the folders
# that data_folders.txt names. The packager's reminder of -sFORCE_FILESYSTEM (the toolchain file gives it) is
# shown only on a failure.
read -ra data_folders <"$root/ports/web/data_folders.txt"
(cd "$root" && python3 /usr/share/emscripten/tools/file_packager.py "$stage/data.data" \
  --preload "${data_folders[@]/#/data/}" --js-output="$stage/data.js" >"$log" 2>&1) || { cat "$log"; exit 1; }

# The licence of everything in the folder: q47's own and its font's, the libraries', and Emscripten's,
# whose C and C++ runtimes and JavaScript are in the module.
cp -R "$prefix/share/licences/." "$stage/licences/"
mkdir -p "$stage/licences/q47" "$stage/licences/emscripten"
cp "$root/LICENSE" "$stage/licences/q47/"
cp "$root/data/fonts/lumo2_8/LICENCE" "$stage/licences/q47/font-LICENCE"
cp /usr/share/doc/emscripten/copyright "$stage/licences/emscripten/"
{
  echo "Where the source of each library in this folder comes from (Debian 12 \"bookworm\" source packages,"
  echo "built with Debian's patches and the project's own in ports/web/patches/, and upstream release trees):"
  echo
  printf '%s' "$versions" | sed 's/^/  Debian source package /'
  awk '{ sub(/\.tar\.gz$/, "", $2); print "  " $2 ", the upstream release tree (github.com/libsdl-org)" }' <<<"$web_upstream_sums"
  echo "  Debian package emscripten $(dpkg-query -W -f='${Version}' emscripten) (the C and C++ runtimes, the JavaScript)"
} >"$stage/licences/SOURCES.txt"

rm -f "$build/$name.zip"
(cd "$build/zip" && zip -q -r -X "../$name.zip" "$name")

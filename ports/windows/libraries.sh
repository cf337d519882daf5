# shellcheck shell=bash
# The SDL 1.2 library stack for 64-bit Windows, cross-built from source: sourced by build.sh.
# Every library is built as a DLL with its import library, installed into one prefix. This file is
# the recipe: its checksum is part of the cache key, so any change here rebuilds the stack.
#
# Needs from the caller: host, prefix, work (scratch folder), downloads (fetched archives), logs,
# satellites (folder of the three SDL satellite archives).

# Debian source packages, built with Debian's patches (security fixes among them) applied.
windows_debian_sources=(libogg libvorbis libpng1.6 freetype libsdl1.2 sdl-mixer1.2 pugixml cli11)
# The three satellites whose .orig tarballs the archive does not serve: upstream release trees, checked
# against these sums whichever folder they come from.
windows_satellite_sums="\
7b9f955bbb2c018afa1918c9010787fca395f319957ef1f07941d9cbb0872c30  SDL_image-1.2.12.tar.gz
16c177bd10a0ff166dee5668eb0c9f5800761427f3d27d317e5cd7bc247a2210  SDL_ttf-2.0.11.tar.gz
7393f2abccf46f729239940e9c619e6fdb87e4cbc9524624d8f612e71ce0b6fe  SDL_net-1.2.8.tar.gz"

# The licence texts in each library's tree that go into the zip beside its DLL: the upstream licence,
# and for Debian's packages their copyright file, which names every licence in the tree.
declare -A windows_licences=(
  [libogg]="COPYING debian/copyright"
  [libvorbis]="COPYING debian/copyright"
  [libpng]="LICENSE debian/copyright"
  [freetype]="LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT debian/copyright"
  [SDL]="COPYING debian/copyright"
  [SDL_image]="COPYING"
  [SDL_ttf]="COPYING"
  [SDL_mixer]="COPYING debian/copyright"
  [SDL_net]="COPYING"
  [pugixml]="LICENSE.md debian/copyright"
  [CLI11]="LICENSE debian/copyright"
)

# Unpacks a source into a fresh folder: a Debian source package (.dsc) with its patches applied, or
# an upstream archive whose single top folder is dropped.
unpack_fresh() {  # source folder
  rm -rf "$2"
  case "$1" in
    *.dsc)
      dpkg-source -x "$1" "$2"
      # The patches are newer than the generated build files, which make would then try to
      # regenerate with autotools; the shipped ones serve, as no patch touches the Windows build.
      # Every one gets the one time of a file made after the patches: touched each at its own moment,
      # config.h.in could come out a clock tick older than aclocal.m4, and make would run autoheader.
      local stamp
      stamp=$(mktemp)
      find "$2" \( -name configure -o -name Makefile.in -o -name aclocal.m4 -o -name 'config.h.in' \
        -o -name '*.pc.in' -o -name 'SDL_config.h.in' \) -exec touch -r "$stamp" {} +
      rm -f "$stamp" ;;
    *)
      mkdir -p "$2"
      tar -xf "$1" -C "$2" --strip-components=1 ;;
  esac
}

# The .dsc of a Debian source package, fetched before.
debian_dsc() {  # package
  local found=("$downloads/$1"/*.dsc)
  echo "${found[0]}"
}

# configure && make && make install for one library, once: a stamp marks it done.
# The build log is shown only when a step fails.
build_library() {  # name source-archive "install targets" configure-options…
  local name=$1 archive=$2 targets=$3
  shift 3
  [ -f "$prefix/.built-$name" ] && return 0
  echo "Building $name for Windows…"
  local dlls_before
  dlls_before=$(find "$prefix/bin" -name '*.dll' 2>/dev/null | wc -l)
  local source="$work/$name" log="$logs/$name.log"
  (
    unpack_fresh "$archive" "$source"
    cd "$source"
    export CC="$host-gcc-win32" CXX="$host-g++-win32"
    export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
    # GCC 14 (Debian 13's mingw-w64) makes incompatible pointer types an error; SDL_image 1.2.12 assigns
    # libpng's functions, whose parameters gained const, to pointers declared without it.
    export CFLAGS="-g -O2 -Wno-error=incompatible-pointer-types"  # autoconf's own default, and the one exception
    export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig" PKG_CONFIG_PATH=
    # Each step checked: errexit does not hold inside a subshell whose status the caller tests.
    ./configure --host="$host" --prefix="$prefix" --enable-shared --disable-static "$@" || exit 1
    # Only the install targets: they build the library, and skip demo programs that do not link.
    # shellcheck disable=SC2086 # the targets and the licence files are lists
    make -j"${Q47_JOBS:-2}" $targets || exit 1
    mkdir -p "$prefix/share/licences/$name" || exit 1
    # shellcheck disable=SC2086
    cp ${windows_licences[$name]} "$prefix/share/licences/$name/"
  ) >"$log" 2>&1 || { tail -n 60 "$log"; echo "Building $name failed; the whole log: $log" >&2; return 1; }
  # libtool builds static-only, with no more than a warning, when a dependency has no DLL.
  if [ "$(find "$prefix/bin" -name '*.dll' | wc -l)" -le "$dlls_before" ]; then
    echo "$name: no DLL was built (a dependency without an import library?); see $log" >&2
    return 1
  fi
  touch "$prefix/.built-$name"
}

# The tools' own libraries, which no DLL carries: each Debian source package is unpacked, its recipe
# run inside it, and its licences copied. A stamp marks each one done.
build_tool_library() {  # Debian-source-package licence-name recipe-function
  local package=$1 name=$2 recipe=$3
  [ -f "$prefix/.built-$package" ] && return 0
  echo "Building $name for Windows…"
  local source="$work/$package" log="$logs/$package.log"
  (
    unpack_fresh "$(debian_dsc "$package")" "$source"
    cd "$source"
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/share/licences/$name"
    "$recipe"
    # shellcheck disable=SC2086 # the licence files are a list
    cp ${windows_licences[$name]} "$prefix/share/licences/$name/"
  ) >"$log" 2>&1 || { tail -n 60 "$log"; echo "Building $name failed; the whole log: $log" >&2; return 1; }
  touch "$prefix/.built-$package"
}

# pugixml, the tools' XML library: one source file, built as a static library with a pkg-config file,
# so the tools carry it inside and the zip gains no DLL.
recipe_pugixml() {
  "$host-g++-win32" -O2 -c src/pugixml.cpp -o pugixml.o
  "$host-ar" rcs "$prefix/lib/libpugixml.a" pugixml.o
  cp src/pugixml.hpp src/pugiconfig.hpp "$prefix/include/"
  local version
  version=$(sed -n 's/^#[[:space:]]*define PUGIXML_VERSION[[:space:]]*\([0-9]*\).*/\1/p' src/pugixml.hpp)
  printf 'prefix=%s\nName: pugixml\nDescription: XML parser\nVersion: %s\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -lpugixml\n' \
    "$prefix" "$version" >"$prefix/lib/pkgconfig/pugixml.pc"
}

# CLI11, the tools' command-line parser: headers only, installed with a pkg-config file.
recipe_cli11() {
  cp -R include/CLI "$prefix/include/"
  local version
  version=$(sed -n 's/^#define CLI11_VERSION "\(.*\)"/\1/p' include/CLI/Version.hpp)
  printf 'prefix=%s\nName: CLI11\nDescription: C++ command line parser\nVersion: %s\nCflags: -I${prefix}/include\n' \
    "$prefix" "$version" >"$prefix/lib/pkgconfig/CLI11.pc"
}

build_windows_libraries() {
  mkdir -p "$prefix" "$work" "$logs"
  # zlib comes as a DLL with its import library from Debian's libz-mingw-w64(-dev), into the host's
  # own folders, where the cross compiler looks anyway; only the DLL is copied beside the others.
  mkdir -p "$prefix/bin"
  cp "/usr/$host/lib/zlib1.dll" "$prefix/bin/"

  build_library libogg "$(debian_dsc libogg)" install
  build_library libvorbis "$(debian_dsc libvorbis)" install --with-ogg="$prefix" --disable-docs --disable-examples
  build_library libpng "$(debian_dsc libpng1.6)" install --disable-tools
  # FreeType: zlib only; SDL_ttf 2.0.11 finds it through freetype-config.
  build_library freetype "$(debian_dsc freetype)" install --enable-freetype-config \
    --with-zlib=yes --with-png=no --with-bzip2=no --with-harfbuzz=no --with-brotli=no
  # SDL's Windows entry must leave the standard streams alone: no stdout.txt or stderr.txt.
  build_library SDL "$(debian_dsc libsdl1.2)" install --disable-stdio-redirect
  # PNG and BMP only (BMP is built in), linked to libpng rather than loaded at run time by name.
  build_library SDL_image "$satellites/SDL_image-1.2.12.tar.gz" "install-libLTLIBRARIES install-libSDL_imageincludeHEADERS install-pkgconfigDATA" --with-sdl-prefix="$prefix" \
    --enable-png --disable-png-shared --enable-bmp --disable-gif --disable-jpg --disable-lbm --disable-pcx \
    --disable-pnm --disable-tga --disable-tif --disable-xcf --disable-xpm --disable-xv --disable-webp
  build_library SDL_ttf "$satellites/SDL_ttf-2.0.11.tar.gz" "install-libLTLIBRARIES install-libSDL_ttfincludeHEADERS install-pkgconfigDATA" \
    --with-sdl-prefix="$prefix" --with-freetype-prefix="$prefix" --without-x
  # Ogg Vorbis music only, linked rather than loaded by name.
  build_library SDL_mixer "$(debian_dsc sdl-mixer1.2)" "install-hdrs install-lib" --with-sdl-prefix="$prefix" \
    --enable-music-ogg --disable-music-ogg-shared --disable-music-cmd --disable-music-wave \
    --disable-music-mod --disable-music-mod-shared --disable-music-midi --disable-music-mp3 \
    --disable-music-mp3-mad-gpl --disable-music-flac --disable-music-flac-shared --disable-smpegtest
  build_library SDL_net "$satellites/SDL_net-1.2.8.tar.gz" "install-libLTLIBRARIES install-libSDL_netincludeHEADERS install-pkgconfigDATA" \
    --with-sdl-prefix="$prefix" --disable-gui
  build_tool_library pugixml pugixml recipe_pugixml
  build_tool_library cli11 CLI11 recipe_cli11
}

# shellcheck shell=bash
# The SDL 1.2 library stack for the web page, compiled to WebAssembly: sourced by build.sh. Every
# library is built as a static archive into one prefix, and the page's one module links them all. This
# file and the patches in ports/web/patches/ are the recipe: their checksums are part of the cache key, so any
# change here rebuilds the stack.
#
# Needs from the caller: root, prefix, work (scratch folder), downloads (fetched archives), logs,
# satellites (folder of the four upstream archives).

# Debian source packages, built with Debian's patches applied.
web_debian_sources=(zlib libpng1.6 freetype libogg libvorbis libsdl2 sdl-mixer1.2)
# The archives whose .orig tarballs the archive does not serve: upstream release trees, checked against
# these sums whichever folder they come from.
web_upstream_sums="\
7b9f955bbb2c018afa1918c9010787fca395f319957ef1f07941d9cbb0872c30  SDL_image-1.2.12.tar.gz
16c177bd10a0ff166dee5668eb0c9f5800761427f3d27d317e5cd7bc247a2210  SDL_ttf-2.0.11.tar.gz
7393f2abccf46f729239940e9c619e6fdb87e4cbc9524624d8f612e71ce0b6fe  SDL_net-1.2.8.tar.gz
e8747751478e708043084b3f0536c9166d03972d698c78ce5316426de8d0b00a  sdl12-compat-1.2.60.tar.gz"

# The licence texts in each library's tree that go into the zip: the upstream licence, and for Debian's
# packages their copyright file, which names every licence in the tree.
declare -A web_licences=(
  [zlib]="debian/copyright"
  [libpng]="LICENSE debian/copyright"
  [freetype]="LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT debian/copyright"
  [libogg]="COPYING debian/copyright"
  [libvorbis]="COPYING debian/copyright"
  [SDL2]="LICENSE.txt debian/copyright"
  [sdl12-compat]="LICENSE.txt"
  [SDL_image]="COPYING"
  [SDL_ttf]="COPYING"
  [SDL_mixer]="COPYING debian/copyright"
  [SDL_net]="COPYING"
)

# Optimised for speed, as a distribution builds its libraries. With bulk memory, a copy is one
# WebAssembly instruction instead of a call out to JavaScript for every row a blit copies.
web_cflags="-O2 -mbulk-memory"

# Unpacks a source into a fresh folder: a Debian source package (.dsc) with its patches applied, or an
# upstream archive whose single top folder is dropped.
unpack_fresh() {  # source folder
  rm -rf "$2"
  case "$1" in
    *.dsc) dpkg-source -x "$1" "$2" ;;
    *) mkdir -p "$2" && tar -xf "$1" -C "$2" --strip-components=1 ;;
  esac
}

# The .dsc of a Debian source package, fetched before.
debian_dsc() {  # package
  local found=("$downloads/$1"/*.dsc)
  echo "${found[0]}"
}

# Applies the project's patches for one library, in name order.
apply_patches() {  # name
  local patch
  for patch in "$root/ports/web/patches/$1"-*.patch; do
    [ -f "$patch" ] || continue
    patch -p1 --quiet --forward <"$patch"
  done
}

# Compiles C files into one static archive of the prefix: for the small libraries whose own build
# systems would run test programs that a WebAssembly compiler cannot.
archive_of() {  # archive-name cflags… -- sources…
  local archive=$1 flags=() objects=() file
  shift
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  mkdir -p objects
  for file in "$@"; do
    local object
    object="objects/$(basename "${file%.c}").o"
    # shellcheck disable=SC2086 # the flags are a list
    emcc $web_cflags "${flags[@]}" -I"$prefix/include" -c "$file" -o "$object"
    objects+=("$object")
  done
  mkdir -p "$prefix/lib"
  rm -f "$prefix/lib/$archive"
  emar rcs "$prefix/lib/$archive" "${objects[@]}"
}

# A CMake project of a library, configured for Emscripten and installed into the prefix.
cmake_install() {  # cmake-options…
  # shellcheck disable=SC2086 # the flags are a list
  emcmake cmake -S . -B web-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$web_cflags ${web_extra_cflags:-}" "$@"
  cmake --build web-build -j"${Q47_JOBS:-2}"
  cmake --install web-build
}

# Unpack, patch, build and install one library, once: a stamp marks it done. The log is shown only when
# a step fails.
build_library() {  # name source-archive recipe-function
  local name=$1 archive=$2 recipe=$3
  [ -f "$prefix/.built-$name" ] && return 0
  echo "Building $name for the web…"
  local source="$work/$name" log="$logs/$name.log" status=0
  # Started apart and waited for: in a subshell tested with || itself, bash would ignore set -e, and a
  # failed step would go unnoticed.
  (
    set -euo pipefail
    unpack_fresh "$archive" "$source"
    cd "$source"
    apply_patches "$name"
    "$recipe"
    mkdir -p "$prefix/share/licences/$name"
    # shellcheck disable=SC2086 # the licence files are a list
    cp ${web_licences[$name]} "$prefix/share/licences/$name/"
  ) >"$log" 2>&1 &
  wait $! || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "Building $name failed; the whole log: $log" >&2
    return 1
  fi
  touch "$prefix/.built-$name"
}

recipe_zlib() {
  archive_of libz.a -DHAVE_UNISTD_H -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
    gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  cp zlib.h zconf.h "$prefix/include/"
}

recipe_libpng() {
  cp scripts/pnglibconf.h.prebuilt pnglibconf.h
  archive_of libpng.a -I. -- png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c \
    pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
  cp png.h pngconf.h pnglibconf.h "$prefix/include/"
}

# TrueType with its bytecode and automatic hinting and the smooth rasterizer, as Debian's build has
# them; compressed fonts through the zlib linked beside it rather than FreeType's own copy, whose
# inflate functions would otherwise be in the module twice.
recipe_freetype() {
  cmake_install -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

# libogg's and libvorbis's own CMake checks of the integer types fail under Emscripten: the type header
# is written here, with the fixed-width types every Emscripten target has.
recipe_libogg() {
  sed -e 's/@INCLUDE_INTTYPES_H@/0/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/0/' \
    -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
    -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' include/ogg/config_types.h.in >include/ogg/config_types.h
  archive_of libogg.a -Iinclude -- src/bitwise.c src/framing.c
  mkdir -p "$prefix/include/ogg"
  cp include/ogg/ogg.h include/ogg/os_types.h include/ogg/config_types.h "$prefix/include/ogg/"
}

recipe_libvorbis() {
  archive_of libvorbis.a -Iinclude -Ilib -- lib/analysis.c lib/bitrate.c lib/block.c lib/codebook.c \
    lib/envelope.c lib/floor0.c lib/floor1.c lib/info.c lib/lookup.c lib/lpc.c lib/lsp.c lib/mapping0.c \
    lib/mdct.c lib/psy.c lib/registry.c lib/res0.c lib/sharedbook.c lib/smallft.c lib/synthesis.c \
    lib/window.c
  archive_of libvorbisfile.a -Iinclude -Ilib -- lib/vorbisfile.c
  mkdir -p "$prefix/include/vorbis"
  cp include/vorbis/codec.h include/vorbis/vorbisfile.h "$prefix/include/vorbis/"
}

# SDL 2 under its own names with an SDL2_ prefix, so that it lives in one module beside sdl12-compat,
# which gives the SDL 1.2 API under the SDL_ names. The renaming header is made from SDL 2's own list
# of its public functions.
recipe_SDL2() {
  {
    echo "/* SDL 2's public functions under names with an SDL2_ prefix; made by build.sh. */"
    echo "#define SDL2_RENAMED 1"
    sed -n 's/^SDL_DYNAPI_PROC([^,]*,SDL_\([A-Za-z0-9_]*\),.*/#define SDL_\1 SDL2_\1/p' \
      src/dynapi/SDL_dynapi_procs.h | sort -u
  } >"$work/sdl2_renames.h"
  mkdir -p "$prefix/include"
  cp "$work/sdl2_renames.h" "$prefix/include/"
  web_extra_cflags="-include $prefix/include/sdl2_renames.h" cmake_install -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF
}

# sdl12-compat takes SDL 2's functions from a table of the renamed ones instead of a loaded library.
recipe_sdl12_compat() {
  {
    echo "/* The SDL 2 functions that sdl12-compat uses, by their SDL 2 names; made by build.sh. */"
    echo '#include "SDL.h"'
    echo '#include "SDL_syswm.h"'
    echo '#include <string.h>'
    echo 'static const struct { const char *name; void *function; } sdl2_functions[] = {'
    echo '#define SDL20_SYM(rc,fn,params,args,ret) { "SDL_" #fn, (void *) SDL_##fn },'
    echo '#include "SDL20_syms.h"'
    echo '};'
    echo 'void *SDL12Compat_LookupLinkedSDL2(const char *name)'
    echo '{'
    echo '    size_t i;'
    echo '    for (i = 0; i < sizeof(sdl2_functions) / sizeof(sdl2_functions[0]); ++i) {'
    echo '        if (strcmp(sdl2_functions[i].name, name) == 0) return sdl2_functions[i].function;'
    echo '    }'
    echo '    return NULL;'
    echo '}'
  } >src/linked_sdl2.c
  mkdir -p objects
  emcc $web_cflags -include "$prefix/include/sdl2_renames.h" -I"$prefix/include/SDL2" -Isrc \
    -c src/linked_sdl2.c -o objects/linked_sdl2.o
  emcc $web_cflags -I"$prefix/include/SDL2" -Iinclude/SDL -c src/SDL12_compat.c -o objects/SDL12_compat.o
  rm -f "$prefix/lib/libSDL.a"
  emar rcs "$prefix/lib/libSDL.a" objects/linked_sdl2.o objects/SDL12_compat.o
  mkdir -p "$prefix/include/SDL"
  cp include/SDL/*.h "$prefix/include/SDL/"
}

sdl12_flags=()  # set once the prefix is known

recipe_SDL_image() {
  archive_of libSDL_image.a "${sdl12_flags[@]}" -DLOAD_BMP -DLOAD_PNG -- IMG.c IMG_*.c
  cp SDL_image.h "$prefix/include/SDL/"
}

recipe_SDL_ttf() {
  archive_of libSDL_ttf.a "${sdl12_flags[@]}" -I"$prefix/include/freetype2" -- SDL_ttf.c
  cp SDL_ttf.h "$prefix/include/SDL/"
}

# Ogg Vorbis music only, linked rather than loaded by name.
recipe_SDL_mixer() {
  archive_of libSDL_mixer.a "${sdl12_flags[@]}" -DOGG_MUSIC -- mixer.c music.c effect_position.c \
    effect_stereoreverse.c effects_internal.c load_aiff.c load_voc.c load_ogg.c music_ogg.c dynamic_ogg.c
  cp SDL_mixer.h "$prefix/include/SDL/"
}

recipe_SDL_net() {
  archive_of libSDL_net.a "${sdl12_flags[@]}" -- SDLnet.c SDLnetTCP.c SDLnetUDP.c SDLnetselect.c
  cp SDL_net.h "$prefix/include/SDL/"
}

build_web_libraries() {
  mkdir -p "$prefix/include" "$prefix/lib" "$work" "$logs"
  # Clang 16 and later (Debian 13's emscripten) make incompatible function pointer types an error. SDL_image
  # and SDL_mixer keep the functions of libpng and libvorbisfile, which take const pointers in their later
  # releases, in tables of pointers without const. They differ in const alone, which WebAssembly's check of
  # an indirect call's signature does not see: every pointer is one i32.
  sdl12_flags=(-I"$prefix/include/SDL" -Wno-error=incompatible-function-pointer-types)
  build_library zlib "$(debian_dsc zlib)" recipe_zlib
  build_library libpng "$(debian_dsc libpng1.6)" recipe_libpng
  build_library freetype "$(debian_dsc freetype)" recipe_freetype
  build_library libogg "$(debian_dsc libogg)" recipe_libogg
  build_library libvorbis "$(debian_dsc libvorbis)" recipe_libvorbis
  build_library SDL2 "$(debian_dsc libsdl2)" recipe_SDL2
  build_library sdl12-compat "$satellites/sdl12-compat-1.2.60.tar.gz" recipe_sdl12_compat
  build_library SDL_image "$satellites/SDL_image-1.2.12.tar.gz" recipe_SDL_image
  build_library SDL_ttf "$satellites/SDL_ttf-2.0.11.tar.gz" recipe_SDL_ttf
  build_library SDL_mixer "$(debian_dsc sdl-mixer1.2)" recipe_SDL_mixer
  build_library SDL_net "$satellites/SDL_net-1.2.8.tar.gz" recipe_SDL_net
}

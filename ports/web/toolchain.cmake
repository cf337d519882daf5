# CMake toolchain file: q47 for the web browser, built with Debian's Emscripten against the SDL 1.2
# library stack in WebAssembly that ports/web/build.sh builds. Give that stack's prefix as
# -DQ47_WEB_PREFIX=DIR. Everything that differs for the web in the build is here.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Compiler checks run as projects of their own, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q47_WEB_PREFIX)
if(NOT Q47_WEB_PREFIX)
  message(FATAL_ERROR "Give the web library prefix: -DQ47_WEB_PREFIX=DIR (ports/web/build.sh does)")
endif()

list(APPEND CMAKE_FIND_ROOT_PATH ${Q47_WEB_PREFIX})
# pkg-config sees only WebAssembly libraries, never the machine's native ones, and the stack's first: Debian
# 13's Emscripten sets PKG_CONFIG_LIBDIR to its own ports (an SDL 1.2 among them) whenever CMake loads its
# platform file, which happens again after this file, while PKG_CONFIG_PATH is searched before that folder.
set(ENV{PKG_CONFIG_LIBDIR} "${Q47_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "${Q47_WEB_PREFIX}/lib/pkgconfig")
# The sources include <SDL/SDL.h>; the libraries' pkg-config files name only the SDL folder itself.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${Q47_WEB_PREFIX}/include)

# The page is the program alone; the tools and their libraries stay on the desktop.
set(Q47_TOOLS OFF)
# The page hands the seed of its address to an entry of its own.
set(Q47_PROGRAM_ENTRY ${CMAKE_CURRENT_LIST_DIR}/../../src/web_entry.cpp)

# The program reports its failures as exceptions, which WebAssembly catches only when built for it.
# Bulk memory, as the libraries are built: copies are single WebAssembly instructions.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -mbulk-memory")
# Every module grows its memory as it needs. SDL 2's Web Audio code calls two helpers of Emscripten's that the
# link would otherwise leave out (named here, where CMake passes the "$" of their names as it stands).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -mbulk-memory -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web \
-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]")
# The program's own link options, for the two programs in ports/web/CMakeLists.txt; the lesson module, which
# has no loop and no sound, is linked without them.
# -sASYNCIFY: the main loop stays as it is; SDL_Delay hands control back to the browser for the wait.
# -sEXIT_RUNTIME: the end of main (Alt+F4) or a failure ends the module, and its event handlers go.
# -sFORCE_FILESYSTEM: the data files come in a package of their own (data.js, data.data).
set(Q47_PROGRAM_LINK_OPTIONS -sASYNCIFY -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1)

# CMake toolchain file: q47 for 64-bit Windows, built with Debian's mingw-w64 cross compiler against the
# SDL 1.2 library stack that ports/windows/build.sh builds. Give that stack's prefix as
# -DQ47_WINDOWS_PREFIX=DIR. Everything that differs for Windows in the build is here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(Q47_WINDOWS_HOST x86_64-w64-mingw32)

# The win32-threads compiler: with the runtimes linked statically, only system DLLs and the libraries'
# own remain to ship (the posix-threads one would add libwinpthread).
set(CMAKE_C_COMPILER ${Q47_WINDOWS_HOST}-gcc-win32)
set(CMAKE_CXX_COMPILER ${Q47_WINDOWS_HOST}-g++-win32)
set(CMAKE_RC_COMPILER ${Q47_WINDOWS_HOST}-windres)

# Compiler checks run as projects of their own, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q47_WINDOWS_PREFIX)
if(NOT Q47_WINDOWS_PREFIX)
  message(FATAL_ERROR "Give the Windows library prefix: -DQ47_WINDOWS_PREFIX=DIR (ports/windows/build.sh does)")
endif()

set(CMAKE_FIND_ROOT_PATH ${Q47_WINDOWS_PREFIX} /usr/${Q47_WINDOWS_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries (and zlib's, beside the compiler's own), never the
# machine's native ones.
set(ENV{PKG_CONFIG_LIBDIR} "${Q47_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${Q47_WINDOWS_HOST}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The sources include <SDL/SDL.h>; the libraries' pkg-config files name only the SDL folder itself.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${Q47_WINDOWS_PREFIX}/include)

# SDL's pkg-config files compile every program's main as SDL_main (SDL's Windows entry calls it) but,
# as Debian builds SDL, name the entry's libraries only for static linking: they are listed here, after
# everything else on the link line. A console program, so that a failure's line reaches standard error.
set(CMAKE_CXX_STANDARD_LIBRARIES "-L${Q47_WINDOWS_PREFIX}/lib -lmingw32 -lSDLmain -lSDL")
# The C and C++ runtimes are linked in, so the zip ships no compiler DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mconsole -static-libgcc -static-libstdc++")

# CMake toolchain file: q47 on another CPU (arm64, 32-bit armhf, or s390x for a big-endian machine), for
# the Debian release it is built on, built with Debian's cross compiler against a sysroot of that
# release's packages for the architecture (ports/other-cpus/sysroot.sh makes one). Give
# -DQ47_CROSS_ARCH=ARCH (a line of architectures.txt) and -DQ47_SYSROOT=DIR. Built programs run under
# qemu-user, through ports/other-cpus/run.sh. Everything that differs for another CPU in the build is here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Q47_CROSS_ARCH Q47_SYSROOT)
if(NOT Q47_CROSS_ARCH OR NOT Q47_SYSROOT)
  message(FATAL_ERROR "Give -DQ47_CROSS_ARCH=ARCH and -DQ47_SYSROOT=DIR (ports/other-cpus/build.sh does)")
endif()

# Debian's architecture name, the GNU triple of its compiler and the CPU name CMake reports.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/architectures.txt Q47_CROSS_LINES REGEX "^[a-z0-9]")
set(Q47_CROSS_NAMES)
foreach(line IN LISTS Q47_CROSS_LINES)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(GET fields 0 name)
  list(APPEND Q47_CROSS_NAMES ${name})
  if(name STREQUAL Q47_CROSS_ARCH)
    list(GET fields 1 Q47_CROSS_TRIPLE)
    list(GET fields 2 CMAKE_SYSTEM_PROCESSOR)
  endif()
endforeach()
if(NOT Q47_CROSS_TRIPLE)
  string(REPLACE ";" ", " Q47_CROSS_NAMES "${Q47_CROSS_NAMES}")
  message(FATAL_ERROR "No cross build for ${Q47_CROSS_ARCH}: ${Q47_CROSS_NAMES}")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${Q47_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${Q47_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${Q47_CROSS_TRIPLE}-g++)
set(CMAKE_SYSROOT ${Q47_SYSROOT})

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's files, and puts the sysroot before the paths they name.
set(ENV{PKG_CONFIG_LIBDIR} "${Q47_SYSROOT}/usr/lib/${Q47_CROSS_TRIPLE}/pkgconfig:${Q47_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${Q47_SYSROOT})

# Programs that the build or CTest runs (GoogleTest's test discovery among them) run emulated.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run.sh ${Q47_CROSS_ARCH} ${Q47_SYSROOT})

# The Debian package is for the target's architecture; ports/other-cpus/package.sh gives it its Depends from
# the sysroot's own shlibs and symbols files, since dpkg-shlibdeps cannot read them through cpack.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${Q47_CROSS_ARCH})

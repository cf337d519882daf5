# Install rules and the Debian package: the program, its data, a launcher that starts it from the data's
# folder, the two tools, the desktop entry, the hicolor icons, the AppStream metainfo, the man pages, the
# copyright file and the changelog; on Windows, the executable's desktop icon.
include(GNUInstallDirs)

set(Q47_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(Q47_INSTALL_COMPONENT q47)

# Who answers for the package and the metainfo: a project address, never a person's.
set(Q47_CONTACT_ADDRESS team@q47.dev)
set(Q47_MAINTAINER "q47 developers <${Q47_CONTACT_ADDRESS}>")
set(Q47_APPSTREAM_ID dev.q47.q47)
# The project's home on the web, on the domain of its address: the package's Homepage and the metainfo's.
set(Q47_HOMEPAGE https://q47.dev/)

# Relative to the prefix, so that the same tree works after `cmake --install --prefix`, `dpkg -i` or `dpkg -x`.
# The layout of a game in Debian: commands in games/, their data in share/games/; what the desktop reads
# (entry, icons, metainfo) stays in share/. The tools are part of the game, so they sit beside it.
set(Q47_INSTALL_GAMES_DIR games)
set(Q47_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/q47)
set(Q47_INSTALL_DATA_PARENT ${CMAKE_INSTALL_DATADIR}/games/q47)
set(Q47_INSTALL_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
set(Q47_INSTALL_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man6)
set(Q47_MAN_PAGES q47 q47-map q47-render)

# The desktop icon at each size the menu asks for, as PNG (hicolor wants PNG or SVG).
set(Q47_ICON_SIZES 16 32)
set(Q47_ICON_16 ${Q47_PACKAGING_DIR}/icons/q47-16.png)
set(Q47_ICON_32 ${Q47_PACKAGING_DIR}/icons/q47-32.png)
set(Q47_WINDOWS_ICON ${Q47_PACKAGING_DIR}/icons/q47.ico)

if(WIN32)
  # The resource script embeds the .ico as the executable's icon group.
  enable_language(RC)
  target_sources(q47 PRIVATE ${PROJECT_SOURCE_DIR}/ports/windows/q47.rc)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/ports/windows/q47.rc APPEND PROPERTY OBJECT_DEPENDS ${Q47_WINDOWS_ICON})
endif()

# The launchers know the programs and the data only by their paths relative to their own folder.
set(Q47_LAUNCHER_ABSOLUTE_BASE /q47-prefix)
function(q47_path_from_launcher variable target)
  file(RELATIVE_PATH relative
    ${Q47_LAUNCHER_ABSOLUTE_BASE}/${Q47_INSTALL_GAMES_DIR} ${Q47_LAUNCHER_ABSOLUTE_BASE}/${target})
  set(${variable} ${relative} PARENT_SCOPE)
endfunction()
q47_path_from_launcher(Q47_LAUNCHER_TO_PROGRAM ${Q47_INSTALL_PROGRAM_DIR}/q47)
q47_path_from_launcher(Q47_LAUNCHER_TO_DATA_PARENT ${Q47_INSTALL_DATA_PARENT})
q47_path_from_launcher(Q47_LAUNCHER_TO_DATA ${Q47_INSTALL_DATA_PARENT}/data)
configure_file(${Q47_PACKAGING_DIR}/q47-launcher.sh.in ${PROJECT_BINARY_DIR}/packaging/q47 @ONLY)
# Both tools find the installed tileset through a launcher of their own, as the program does.
foreach(tool q47-render q47-map)
  q47_path_from_launcher(Q47_LAUNCHER_TO_TOOL ${Q47_INSTALL_PROGRAM_DIR}/${tool})
  configure_file(${Q47_PACKAGING_DIR}/q47-tool.sh.in ${PROJECT_BINARY_DIR}/packaging/${tool} @ONLY)
endforeach()

# Texts that carry the version or the contact, filled in here so that each is named once.
set(Q47_METAINFO ${PROJECT_BINARY_DIR}/packaging/${Q47_APPSTREAM_ID}.metainfo.xml)
configure_file(${Q47_PACKAGING_DIR}/q47.metainfo.xml.in ${Q47_METAINFO} @ONLY)
configure_file(${Q47_PACKAGING_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${Q47_PACKAGING_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

# Debian wants man pages and changelogs compressed at gzip's best, without a time stamp (-n), so that
# the same sources give the same package.
set(Q47_COMPRESSED)
function(q47_compress name)
  set(plain ${PROJECT_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND gzip -9nkf ${plain}
    DEPENDS ${plain}
    COMMENT "Compressing ${name}" VERBATIM)
  set(Q47_COMPRESSED ${Q47_COMPRESSED} ${plain}.gz PARENT_SCOPE)
endfunction()
foreach(page ${Q47_MAN_PAGES})
  configure_file(${Q47_PACKAGING_DIR}/man/${page}.6.in ${PROJECT_BINARY_DIR}/packaging/${page}.6 @ONLY)
  q47_compress(${page}.6)
endforeach()
q47_compress(changelog)
add_custom_target(q47_compressed_texts ALL DEPENDS ${Q47_COMPRESSED})

set(Q47_INSTALLED_PROGRAMS q47 q47-render q47-map)
install(TARGETS ${Q47_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${Q47_INSTALL_PROGRAM_DIR} COMPONENT ${Q47_INSTALL_COMPONENT})
# Everything the package installs that is built, and nothing else: what a cross build makes for its package.
add_custom_target(q47_package_files)
add_dependencies(q47_package_files ${Q47_INSTALLED_PROGRAMS} q47_compressed_texts)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/q47 ${PROJECT_BINARY_DIR}/packaging/q47-render
  ${PROJECT_BINARY_DIR}/packaging/q47-map DESTINATION ${Q47_INSTALL_GAMES_DIR} COMPONENT ${Q47_INSTALL_COMPONENT})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data DESTINATION ${Q47_INSTALL_DATA_PARENT}
  COMPONENT ${Q47_INSTALL_COMPONENT})
install(FILES ${Q47_PACKAGING_DIR}/q47.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT ${Q47_INSTALL_COMPONENT})
foreach(size ${Q47_ICON_SIZES})
  install(FILES ${Q47_ICON_${size}} DESTINATION ${Q47_INSTALL_ICON_DIR}/${size}x${size}/apps RENAME q47.png
    COMPONENT ${Q47_INSTALL_COMPONENT})
endforeach()
install(FILES ${Q47_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${Q47_INSTALL_COMPONENT})
foreach(page ${Q47_MAN_PAGES})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${page}.6.gz DESTINATION ${Q47_INSTALL_MAN_DIR}
    COMPONENT ${Q47_INSTALL_COMPONENT})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${Q47_INSTALL_COMPONENT})

# cpack -G DEB from any configured build folder. Only the q47 component goes in, whatever else installs.
set(CPACK_PACKAGE_NAME q47)
set(CPACK_PACKAGE_VENDOR "the q47 developers")
set(CPACK_PACKAGE_CONTACT "${Q47_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quarter-view scrolling map demo on SDL 1.2")
# Lines of the extended description stay under 80 columns, as Debian asks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "q47 generates a random strip map and shows it without end in quarter view,"
  "scrolling smoothly in a 320 x 240 window while a music track loops and a"
  "translucent panel shows two lines of Japanese text."
  ""
  "Two command-line tools come with it: q47-map prints the map of a seed, and"
  "q47-render draws frames of a map into PNG or BMP files without a display.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};${Q47_INSTALL_COMPONENT};/")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${Q47_HOMEPAGE})
# The Depends come from the libraries the program is really linked with (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

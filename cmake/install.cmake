# Installing and packaging: the binary, its assets under the data dir, the desktop entry, the icons
# (drawn by packaging/icon_gen.cpp at build time), the AppStream metainfo and the man page; CPack
# makes a .deb and a .tar.gz of that tree. Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)

set(GIGASTOMP_APP_ID org.gigastomp.game)

# The binary finds its assets relative to itself: installed, the data dir's gigastomp/ seen from
# the bin dir; in the build tree, a link beside it to the sources' assets.
file(RELATIVE_PATH GIGASTOMP_DATA_FROM_BIN
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/gigastomp)
set_source_files_properties(src/app/cli/assets_dir.cpp PROPERTIES
  COMPILE_DEFINITIONS GIGASTOMP_DATA_FROM_BIN="${GIGASTOMP_DATA_FROM_BIN}")
if(NOT EXISTS ${CMAKE_BINARY_DIR}/assets)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/assets ${CMAKE_BINARY_DIR}/assets SYMBOLIC)
endif()

# The icon, as PNGs of the hicolor sizes, from the same drawing the window's icon comes from.
add_executable(gigastomp_icon_gen packaging/icon_gen.cpp src/desktop/icon.cpp)
target_link_libraries(gigastomp_icon_gen PRIVATE gigastomp_headers PkgConfig::PNG)
set(GIGASTOMP_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(GIGASTOMP_ICONS "")
foreach(size 16 24 32 48 64 128 256 512)
  list(APPEND GIGASTOMP_ICONS ${GIGASTOMP_ICON_DIR}/${size}x${size}/apps/${GIGASTOMP_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${GIGASTOMP_ICONS}
  COMMAND gigastomp_icon_gen ${GIGASTOMP_ICON_DIR} ${GIGASTOMP_APP_ID}
  DEPENDS gigastomp_icon_gen
  COMMENT "Drawing the icon")
add_custom_target(gigastomp_icons ALL DEPENDS ${GIGASTOMP_ICONS})

install(TARGETS gigastomp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS gigastomp-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/gigastomp)
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gigastomp)
install(FILES packaging/${GIGASTOMP_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${GIGASTOMP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${GIGASTOMP_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES packaging/gigastomp.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# Packages: cpack -G DEB (its dependencies read from the libraries the binary links) and TGZ.
set(CPACK_PACKAGE_NAME gigastomp)
set(CPACK_PACKAGE_VENDOR "Gigastomp developers")
set(CPACK_PACKAGE_CONTACT "Gigastomp developers <dev@gigastomp.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D action game: a giant monster brings down three bases")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
# The .deb installs under /usr (its default), the tarball holds bin/ and share/ at its top.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text needs a font: DejaVu Sans is what fontconfig is asked for first.
# What is opened at run time, so no binary names it: libcurl on the first request
# (curl_loader.cpp), and OpenGL and EGL, which SDL and libepoxy open when a context is made.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core | fonts-dejavu, libcurl4 (>= 7.85), libgl1, libegl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
# Under the summary line; CPack indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A single-player game: steer a giant monster through a level of three enemy\nbases defended by soldiers and bring them down. Plays with keyboard and\nmouse, touch or a gamepad. It shows advertisements.")
set(CPACK_ARCHIVE_FILE_NAME gigastomp-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME gigastomp-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
include(CPack)

if(BUILD_TESTING)
  # Both packages made from this build, the tarball unpacked and run from a prefix of its own.
  add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(package PROPERTIES LABELS package TIMEOUT 300)
endif()

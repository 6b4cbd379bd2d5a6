# Two executables of one command line. gigastomp holds the engine, the game and the headless
# commands (--help, prefs, autoplay, run, play --headless) and links no window, GL context, sound
# device or TLS server stack: those libraries are what a start spends its time loading. For a
# window (play, run --window) and for config-server it hands its command line to
# gigastomp-desktop, the whole program, which it finds beside itself (installed: in the libexec
# dir). Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)

add_executable(gigastomp-desktop src/app/cli/main.cpp)
target_link_libraries(gigastomp-desktop PRIVATE gigastomp_app)

set(APP_HEADLESS_SOURCES ${APP_LIB_SOURCES})
list(FILTER APP_HEADLESS_SOURCES EXCLUDE REGEX ".*/desktop_files\\.cpp$")
add_library(gigastomp_app_headless STATIC ${APP_HEADLESS_SOURCES})
file(RELATIVE_PATH GIGASTOMP_FRONT_END_FROM_BIN
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/gigastomp)
target_compile_definitions(gigastomp_app_headless PRIVATE GIGASTOMP_FRONT_END_APART
  GIGASTOMP_FRONT_END_FROM_BIN="${GIGASTOMP_FRONT_END_FROM_BIN}")
target_link_libraries(gigastomp_app_headless PUBLIC gigastomp_all PRIVATE nlohmann_json::nlohmann_json)

add_executable(gigastomp src/app/cli/main.cpp)
target_link_libraries(gigastomp PRIVATE gigastomp_app_headless)
# Whoever builds or runs gigastomp gets its front end too.
add_dependencies(gigastomp gigastomp-desktop)

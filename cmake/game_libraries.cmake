# The kits and the game's behaviours as libraries, the same for the desktop and the browser build
# (included by CMakeLists.txt and cmake/web.cmake); they need gigastomp_defs defined first.
# Kits and the game's behaviours see src/platform/ (and the kits' headers, the game's own folders),
# never src/engine/ or src/app/: an include of an engine header fails to compile. The folders are
# linked into include roots of the build tree that hold nothing else.
function(gigastomp_include_root name)
  set(root ${CMAKE_BINARY_DIR}/${name}-include)
  file(MAKE_DIRECTORY ${root})
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/src/${dir} AND NOT EXISTS ${root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${dir} ${root}/${dir} SYMBOLIC)
    endif()
  endforeach()
  set(${name}_INCLUDE ${root} PARENT_SCOPE)
endfunction()
gigastomp_include_root(kits platform kits)
gigastomp_include_root(game platform kits game)

# Behaviours register themselves from their own files and nothing refers to a registration by
# name, so these libraries are linked whole (gigastomp_all).
file(GLOB_RECURSE KIT_SOURCES CONFIGURE_DEPENDS src/kits/*.cpp)
list(FILTER KIT_SOURCES EXCLUDE REGEX ".*_test\\.cpp$")
add_library(gigastomp_kits STATIC ${KIT_SOURCES})
target_include_directories(gigastomp_kits PUBLIC ${kits_INCLUDE})
target_link_libraries(gigastomp_kits PUBLIC gigastomp_defs)

file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS src/game/*.cpp)
add_library(gigastomp_game STATIC ${GAME_SOURCES})
target_include_directories(gigastomp_game PUBLIC ${game_INCLUDE})
target_link_libraries(gigastomp_game PUBLIC gigastomp_defs)

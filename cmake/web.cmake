# The browser build (Emscripten, wasm32): the same engine, kits, game and bot as the desktop's, the
# web front end of src/web/ in place of src/desktop/, and the libraries of the sysroot that
# scripts/setup-web-deps builds from Debian's sources (GIGASTOMP_WEB_SYSROOT). No threads: the
# page is served by any static host, without the headers shared memory needs.
if(NOT GIGASTOMP_WEB_SYSROOT OR NOT EXISTS ${GIGASTOMP_WEB_SYSROOT}/.complete)
  message(FATAL_ERROR "GIGASTOMP_WEB_SYSROOT must name a sysroot built by scripts/setup-web-deps")
endif()
set(SYSROOT ${GIGASTOMP_WEB_SYSROOT})

# WebAssembly's own exceptions: Emscripten's JavaScript ones wrap every call that may throw in a
# trip out to JavaScript and back, which cost the bot's run under node a tenth to a fifth of its
# time.
# Its prebuilt libc++, libc++abi and libunwind have this variant (the "-except" ones). Browsers have
# run them since Chrome 95, Firefox 100 and Safari 15.2; node since 17.
add_compile_options(-fwasm-exceptions)
# Its libc++ has only <experimental/coroutine>, which clang 14 takes in C++20 with this warning.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
# A function may not both call setjmp (Emscripten's, which libpng's longjmp in the sysroot uses)
# and run cleanups under these exceptions. The PNG writer's one function does both; it catches
# nothing, so it is built without cleanups: only an exception thrown through it (out of memory)
# would skip its strings' destructors.
set_source_files_properties(src/render/png_write.cpp PROPERTIES COMPILE_OPTIONS -fignore-exceptions)

add_library(gigastomp_defs INTERFACE)
target_compile_definitions(gigastomp_defs INTERFACE GIGASTOMP_VERSION="${PROJECT_VERSION}"
  GIGASTOMP_SOURCE_ASSETS="/assets")
add_library(gigastomp_headers INTERFACE)
target_include_directories(gigastomp_headers INTERFACE src)
target_link_libraries(gigastomp_headers INTERFACE gigastomp_defs)

add_library(web_deps INTERFACE)
target_include_directories(web_deps INTERFACE ${SYSROOT}/include ${SYSROOT}/include/bullet
  ${SYSROOT}/include/freetype2)
target_link_libraries(web_deps INTERFACE ${SYSROOT}/lib/libBulletDynamics.a ${SYSROOT}/lib/libBulletCollision.a
  ${SYSROOT}/lib/libLinearMath.a ${SYSROOT}/lib/libsqlite3.a ${SYSROOT}/lib/libfreetype.a ${SYSROOT}/lib/libpng16.a
  ${SYSROOT}/lib/libjpeg.a ${SYSROOT}/lib/libz.a)

file(GLOB RENDER_SOURCES CONFIGURE_DEPENDS src/render/*.cpp)
add_library(gigastomp_render STATIC ${RENDER_SOURCES} src/render/gl/gl_backend.cpp)
target_link_libraries(gigastomp_render PUBLIC gigastomp_headers PRIVATE web_deps)

# The device services: the browser's own in place of the desktop's where they differ.
file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS src/engine/*.cpp src/device/*.cpp)
list(FILTER ENGINE_SOURCES EXCLUDE REGEX ".*/device/web/curl_(web|loader)\\.cpp$")
add_library(gigastomp_engine STATIC ${ENGINE_SOURCES})
target_link_libraries(gigastomp_engine PUBLIC gigastomp_headers gigastomp_render PRIVATE web_deps)
set_source_files_properties(src/device/audio/synth.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

include(${CMAKE_SOURCE_DIR}/cmake/game_libraries.cmake)

# The bot and the headless session from the app; the command line itself (windows, the
# configuration service) stays on the desktop.
add_library(gigastomp_app STATIC src/app/bot/bot.cpp src/app/bot/autoplay_pictures.cpp src/app/cli/session.cpp)
target_link_libraries(gigastomp_app PUBLIC gigastomp_headers)

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
add_executable(gigastomp ${WEB_SOURCES})
# Behaviours register themselves from their own files: the libraries are linked whole (CMake's
# WHOLE_ARCHIVE feature is not defined for Emscripten).
add_dependencies(gigastomp gigastomp_game gigastomp_kits gigastomp_engine gigastomp_render)
target_link_libraries(gigastomp PRIVATE gigastomp_app -Wl,--whole-archive $<TARGET_FILE:gigastomp_game>
  $<TARGET_FILE:gigastomp_kits> $<TARGET_FILE:gigastomp_engine> -Wl,--no-whole-archive gigastomp_render web_deps)
# strtod from src/web/decimal.cpp: the C library's reads every number in software long double.
target_link_options(gigastomp PRIVATE -Wl,--wrap=strtod
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sFETCH=0 -sENVIRONMENT=web,node -sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,callMain]
  -sEXPORTED_FUNCTIONS=[_main,_malloc,_free] -lidbfs.js -lopenal -lhtml5
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/src/web/extern_pre.js" "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/web/pre.js" "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/web/library.js"
  # The game's assets and its two fonts, at the paths the desktop reads them from.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
# The site is the folder above this build tree (build-web/): the page, the program, its data.
set(GIGASTOMP_WEB_SITE ${CMAKE_BINARY_DIR}/.. CACHE PATH "Where the site's files go")
set_target_properties(gigastomp PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${GIGASTOMP_WEB_SITE})
set_target_properties(gigastomp PROPERTIES LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/web/pre.js;${CMAKE_SOURCE_DIR}/src/web/extern_pre.js;${CMAKE_SOURCE_DIR}/src/web/library.js")

# The page around the program: index.html, the manifest, the icons, the service worker.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(TARGET gigastomp POST_BUILD
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/web/package.py ${CMAKE_SOURCE_DIR}/web ${GIGASTOMP_WEB_SITE}
  COMMENT "Packaging the site in ${GIGASTOMP_WEB_SITE}")

# The browser's web service under node against a server of the test's own (tests/web/).
add_executable(fetch_test tests/web/fetch_test.cpp)
add_dependencies(fetch_test gigastomp_engine gigastomp_render)
target_link_libraries(fetch_test PRIVATE gigastomp_headers -Wl,--whole-archive $<TARGET_FILE:gigastomp_engine>
  -Wl,--no-whole-archive gigastomp_render web_deps)
target_link_options(fetch_test PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -lopenal
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/web/library.js"
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/src/web/extern_pre.js")
set_target_properties(fetch_test PROPERTIES SUFFIX .js LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/web/extern_pre.js;${CMAKE_SOURCE_DIR}/src/web/library.js")

# The browser build's strtod against the C library's, under node.
add_executable(decimal_test tests/web/decimal_test.cpp src/web/decimal.cpp)
target_link_libraries(decimal_test PRIVATE gigastomp_headers)
target_link_options(decimal_test PRIVATE -Wl,--wrap=strtod -sENVIRONMENT=node
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/src/web/extern_pre.js")
set_target_properties(decimal_test PROPERTIES SUFFIX .js LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/extern_pre.js)

# A slice that ends by an exception under node keeps the lines it printed (pre.js, library.js).
add_executable(slice_crash_test tests/web/slice_crash_test.cpp)
target_link_options(slice_crash_test PRIVATE -sENVIRONMENT=node
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/src/web/extern_pre.js" "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/web/pre.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/web/library.js")
set_target_properties(slice_crash_test PROPERTIES SUFFIX .js LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/web/pre.js;${CMAKE_SOURCE_DIR}/src/web/extern_pre.js;${CMAKE_SOURCE_DIR}/src/web/library.js")

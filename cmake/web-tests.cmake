# The browser build's tests (label "web"), where Emscripten is installed: `make web` builds the site
# into build-web/ first (fast once the sysroot of scripts/setup-web-deps is cached and nothing
# changed); the bot's runs under node are held to the native build's; with Chromium, the site is
# played in it as on a phone.
find_program(GIGASTOMP_EMCC emcc)
find_program(GIGASTOMP_CHROMIUM NAMES chromium chromium-browser)
find_program(GIGASTOMP_NODE node)
if(NOT GIGASTOMP_EMCC OR NOT GIGASTOMP_NODE)
  message(STATUS "Browser tests left out: no emcc or node (scripts/setup-deps test installs them)")
  return()
endif()
set(WEB_SITE ${CMAKE_SOURCE_DIR}/build-web)
add_test(NAME web/build COMMAND make -C ${CMAKE_SOURCE_DIR} --no-print-directory web WERROR=ON JOBS=3)
set_tests_properties(web/build PROPERTIES FIXTURES_SETUP web-site LABELS web TIMEOUT 1800)
# with-config: both fetch the remote configuration from the service on loopback (node's through
# its fetch, the browser build's web service).
foreach(run "seed-1;--seed;1" "seed-4;--seed;4" "die;--die" "with-config;--with-config;--seed;1")
  list(POP_FRONT run name)
  add_test(NAME web/node-autoplay-${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/web/node_autoplay.sh $<TARGET_FILE:gigastomp> ${WEB_SITE}
                   ${CMAKE_SOURCE_DIR}/assets ${run})
  set_tests_properties(web/node-autoplay-${name} PROPERTIES FIXTURES_REQUIRED web-site LABELS web)
endforeach()
# The browser's web service under node (Fetch) keeps the rules every web service keeps.
add_test(NAME web/fetch-rules COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/web/fetch_server.py
         ${WEB_SITE}/cmake/fetch_test.js)
set_tests_properties(web/fetch-rules PROPERTIES FIXTURES_REQUIRED web-site LABELS web)
# The browser build's quick strtod reads every number as the C library's does.
add_test(NAME web/decimal COMMAND ${GIGASTOMP_NODE} ${WEB_SITE}/cmake/decimal_test.js)
set_tests_properties(web/decimal PROPERTIES FIXTURES_REQUIRED web-site LABELS web)
# Under node, a slice that ends by an exception still writes every line printed before it.
add_test(NAME web/slice-crash COMMAND ${CMAKE_SOURCE_DIR}/tests/web/slice_crash.sh ${GIGASTOMP_NODE}
         ${WEB_SITE}/cmake/slice_crash_test.js)
set_tests_properties(web/slice-crash PROPERTIES FIXTURES_REQUIRED web-site LABELS web)
# make play-web's script: the address, the service through the page's origin, both stopped at the end.
add_test(NAME web/play-web COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/web/play_web_test.py
         ${CMAKE_BINARY_DIR} ${WEB_SITE})
set_tests_properties(web/play-web PROPERTIES FIXTURES_REQUIRED web-site LABELS web)
if(NOT GIGASTOMP_CHROMIUM)
  message(STATUS "Browser tests in Chromium left out: no chromium (scripts/setup-deps test installs it)")
  return()
endif()
foreach(case play gamepad reload offline autoplay quit)
  add_test(NAME web/browser-${case}
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/web/browser_test.py ${WEB_SITE} ${case}
                   ${CMAKE_BINARY_DIR}/web-pictures/${case})
  set_tests_properties(web/browser-${case} PROPERTIES FIXTURES_REQUIRED web-site LABELS web TIMEOUT 300
                       ENVIRONMENT CHROMIUM=${GIGASTOMP_CHROMIUM})
endforeach()

# The two set-up commands: `make play` installs the runtime packages (scripts/setup-deps runtime),
# builds the game alone and runs it; `make test` installs the test packages as well (setup-deps
# test), builds everything (tests and benchmarks) and runs the tests.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test deps deps-test configure configure-test build build-test bench asan fuzz clang-test format format-check clean web play-web

# apt's output goes to $(BUILD)/setup-deps.log.
deps:
	@SETUP_DEPS_LOG=$(BUILD)/setup-deps.log scripts/setup-deps runtime
deps-test:
	@SETUP_DEPS_LOG=$(BUILD)/setup-deps.log scripts/setup-deps test

# WERROR=ON turns warnings into errors (the CI builds).
WERROR ?= OFF
CMAKE_CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIGASTOMP_WERROR=$(WERROR)

# A first configure for the game alone leaves the tests out (no GoogleTest needed); a build folder
# that `make test` set up keeps its tests.
configure: deps
	@$(CMAKE_CONFIGURE) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF) >/dev/null
configure-test: deps-test
	@$(CMAKE_CONFIGURE) -DBUILD_TESTING=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target gigastomp
build-test: configure-test
	@cmake --build $(BUILD) -j $(JOBS)

# The game against our own configuration service on loopback (scripts/play starts and stops it).
play: build
	@scripts/play $(BUILD)

test: build-test
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build-test
	@for b in $(BUILD)/bench_*; do $$b; done

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps-test
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGIGASTOMP_SANITIZE=ON -DGIGASTOMP_BENCH=OFF -DGIGASTOMP_WERROR=$(WERROR) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Each fuzz target for a while (FUZZ_SECONDS, default 120) in its own clang build, build-fuzz/.
fuzz:
	@fuzz/run

# The tests built with clang as well, into build-clang/: what one compiler accepts and the other
# refuses shows up here.
clang-test:
	@scripts/setup-deps fuzz
	@CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIGASTOMP_BENCH=OFF -DGIGASTOMP_WERROR=$(WERROR) >/dev/null
	@cmake --build build-clang -j $(JOBS)
	@ctest --test-dir build-clang --output-on-failure -j $(JOBS)

# Every C++ file in the house style (.clang-format); format-check fails and names the files that
# are not.
format:
	@scripts/format
format-check:
	@scripts/format --check

# The browser build (Emscripten) into $(WEB)/: the page, the program, its data, the manifest, the
# icons and the service worker. Its libraries come from Debian's sources, built once into a cache
# outside the clone (scripts/setup-web-deps). play-web serves it on loopback with the configuration
# service and prints the address.
WEB ?= build-web
WEB_ENV = NODE_PATH=/usr/share/nodejs
web:
	@mkdir -p $(WEB)
	@sysroot="$$($(WEB_ENV) SETUP_WEB_DEPS_LOG=$(WEB)/setup-web-deps.log scripts/setup-web-deps)" && \
	  $(WEB_ENV) emcmake cmake -S . -B $(WEB)/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DGIGASTOMP_WERROR=$(WERROR) \
	    -DGIGASTOMP_WEB_SYSROOT="$$sysroot" >$(WEB)/configure.log 2>&1 || { tail -n 20 $(WEB)/configure.log; exit 1; }
	@$(WEB_ENV) cmake --build $(WEB)/cmake -j $(JOBS)
play-web: build web
	@scripts/play-web $(BUILD) $(WEB)

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-clang $(WEB)

# The two set-up commands: `make play` runs the game, `make test` runs the tests. Each installs the
# missing Debian packages, configures and builds first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test deps configure build bench asan fuzz clang-test format format-check clean

deps:
	@scripts/setup-deps

# WERROR=ON turns warnings into errors (the CI builds).
WERROR ?= OFF

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIGASTOMP_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The game against our own configuration service on loopback (scripts/play starts and stops it).
play: build
	@scripts/play $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do $$b; done

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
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

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-clang

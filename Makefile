# The two set-up commands: `make play` runs the game, `make test` runs the tests. Each installs the
# missing Debian packages, configures and builds first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test deps configure build bench asan fuzz clean

deps:
	@scripts/setup-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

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
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGIGASTOMP_SANITIZE=ON -DGIGASTOMP_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Each fuzz target for a while (FUZZ_SECONDS, default 120) in its own clang build, build-fuzz/.
fuzz:
	@fuzz/run

clean:
	rm -rf $(BUILD) build-asan build-fuzz

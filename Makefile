# Two entry points for a newcomer: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan run test test-release test-asan fuzz-smoke bench fuzz format clean
# The builds share the source tree's npm folders and page build: one target at a time
# (each build is parallel inside), also under `make -j`.
.NOTPARALLEL:

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKELVORA_SANITIZE=ON \
	  -DKELVORA_BUILD_SHELL=OFF -DKELVORA_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@bash scripts/run-app.sh $(BUILD)

# Every test: the release build (unit, cross-check and end-to-end tests), the
# sanitizer build of the back end, then a short run of each fuzz target.
test: test-release test-asan fuzz-smoke

test-release: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE slow

# The fuzz targets build only with clang: compiled and run a few seconds each so
# that they keep building.
fuzz-smoke: deps
	@FUZZ_SECONDS=5 JOBS=$(JOBS) bash scripts/run-fuzz.sh

bench: build
	@bash scripts/run-bench.sh $(BUILD)

fuzz: deps
	@JOBS=$(JOBS) bash scripts/run-fuzz.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build

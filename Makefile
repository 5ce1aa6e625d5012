# The commands of the project. Every target first makes sure the Debian packages
# it needs are installed (scripts/bootstrap), then builds with CMake and Ninja.

BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# make fuzz: seconds per target, and which targets (empty: every one)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

.PHONY: all bootstrap build test demo run bench sensitivity sanitize tsan fuzz install format clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

run: build
	$(BUILD)/ui/telvar

bench: build
	@scripts/bench $(BUILD)

sensitivity: build
	$(BUILD)/bench/sensitivity

sanitize: bootstrap
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVAR_SANITIZE=address >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

tsan: bootstrap
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVAR_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

# the fuzz targets of tests/fuzz with clang and libFuzzer, each run for FUZZ_SECONDS
fuzz: bootstrap
	@scripts/fuzz build-fuzz $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

install: build
	cmake --install $(BUILD)

# every C and C++ file of the project in the layout of .clang-format
format:
	git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz

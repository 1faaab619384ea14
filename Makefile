# Front door: `make run` builds and starts the app, `make test` builds and runs every test.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build test test-asan run bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

test-asan:
	$(MAKE) test PRESET=asan

run: build
	scripts/run-app $(BUILD_DIR)

bench: deps
	cmake --preset release -DORVANE_BUILD_BENCH=ON
	scripts/bench build/release

clean:
	rm -rf build

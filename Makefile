# Front door: `make run` builds and starts the app, `make test` builds and runs every test.
# Each target installs the packages it needs first (scripts/install-deps SET).
# On a Mac (Xcode's command-line tools, Homebrew) the same commands build,
# run and test the Cocoa app: the mac preset.
ifeq ($(shell uname -s),Darwin)
PRESET ?= mac
JOBS ?= $(shell sysctl -n hw.ncpu)
endif
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
# Tests run in parallel, one job per core; those that must run alone say so.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-asan test-tsan test-mac test-mac-cross run smoke bench package fuzz clean

all: build

deps:
	@scripts/install-deps test

# Configures the preset with the tests in; a tree configured by `make run`
# (tests left out, so GoogleTest is not needed) is configured again.
configure: deps
	@grep -qs '^ORVANE_BUILD_TESTS:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt || cmake --preset $(PRESET) -DORVANE_BUILD_TESTS=ON

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

test-asan:
	$(MAKE) test PRESET=asan

# The core, shell and app suites under ThreadSanitizer: the start's worker
# thread and the main loop it talks to.
test-tsan:
	$(MAKE) test PRESET=tsan

# The Cocoa backend built on GNUstep and its suite run under Xvfb: what of
# the Mac build can be checked on Linux.
test-mac:
	scripts/install-deps mac-check
	cmake --preset mac-check
	cmake --build --preset mac-check
	ctest --preset mac-check -j $(JOBS)

# The Mac toolchain check: every C and C++ file a Mac build compiles, compiled
# for arm64 macOS 12 with LLVM 19's libc++ (Zig's clang), the core library and
# the core and launcher suites linked as arm64 Mach-O, their imports checked.
test-mac-cross:
	scripts/install-deps mac-cross
	cmake --preset mac-cross
	cmake --build --preset mac-cross
	ctest --preset mac-cross -j $(JOBS)

# The app and its bundle alone, with only what running needs installed: a
# tree not configured yet is configured without the tests.
run:
	@scripts/install-deps run
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake --preset $(PRESET) -DORVANE_BUILD_TESTS=OFF
	cmake --build --preset $(PRESET) --target bundle
	scripts/run-app $(BUILD_DIR)

# The staged app end to end, started from its bundle with a small fake
# viewer: ended by SIGTERM, and told of the viewer's end (scripts/smoke).
smoke: configure
	cmake --build --preset $(PRESET) --target bundle fake-viewer
	scripts/smoke $(BUILD_DIR)

bench:
	scripts/install-deps bench
	cmake --preset release -DORVANE_BUILD_BENCH=ON -DORVANE_BUILD_TESTS=ON
	scripts/bench build/release

# The Debian package, from a release build of the app alone, checked by lintian.
package:
	scripts/install-deps package
	cmake --preset release -DORVANE_BUILD_TESTS=OFF
	cmake --build --preset release --target orvane-desktop
	rm -f build/release/*.deb
	cd build/release && cpack -G DEB
	lintian --fail-on error build/release/*.deb

# A short run of every fuzz target (SECONDS each), sanitized by clang 19.
FUZZ_SECONDS ?= 5
fuzz:
	scripts/install-deps fuzz
	scripts/fuzz $(FUZZ_SECONDS)

# The sources in one format, .clang-format's, with the pinned clang-format
# 19: `make format` formats every C, C++ and Objective-C++ file git knows of;
# `make check-format` changes nothing and fails on a file not formatted
# (CI's first step).
.PHONY: format check-format
format:
	@scripts/install-deps format
	scripts/format

check-format:
	@scripts/install-deps format
	scripts/format --check

clean:
	rm -rf build

# Front door: `make run` builds and starts the app, `make test` builds and runs every test.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build test test-asan test-tsan test-mac test-mac-cross run bench package clean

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
	ctest --preset mac-check

# The Mac toolchain check: every C and C++ file a Mac build compiles, compiled
# for arm64 macOS 12 with LLVM 19's libc++ (Zig's clang), the core library and
# the core and launcher suites linked as arm64 Mach-O, their imports checked.
test-mac-cross:
	scripts/install-deps mac-cross
	cmake --preset mac-cross
	cmake --build --preset mac-cross
	ctest --preset mac-cross

# The app and its bundle alone: the suites are built by `make test`.
run: deps $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET) --target bundle
	scripts/run-app $(BUILD_DIR)

bench: deps
	cmake --preset release -DORVANE_BUILD_BENCH=ON
	scripts/bench build/release

# The Debian package, from a release build of the app alone, checked by lintian.
package: deps
	cmake --preset release
	cmake --build --preset release --target orvane-desktop
	rm -f build/release/*.deb
	cd build/release && cpack -G DEB
	lintian --fail-on error build/release/*.deb

clean:
	rm -rf build

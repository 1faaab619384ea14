# The Mac toolchain check: arm64 macOS (the manifest's minimum) with clang,
# LLVM 19's libc++ and the Darwin libc headers (Zig's, through
# scripts/mac-cross/), as a Mac build compiles. No Apple framework headers exist here, so the Objective-C++ of the
# Cocoa backend stays with the GNUstep check; ORVANE_MAC_CROSS_CHECK tells
# the build to compile the rest and link what needs no framework.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(CMAKE_SYSTEM_VERSION 21.0)  # macOS 12's Darwin

set(tools ${CMAKE_CURRENT_LIST_DIR}/../scripts/mac-cross)
cmake_path(NORMAL_PATH tools)
set(CMAKE_C_COMPILER ${tools}/cc)
set(CMAKE_CXX_COMPILER ${tools}/c++)
# The target, arm64 macOS of the manifest's minimumSystemVersion (the one place
# the minimum is written), which CMake hands the compilers as --target=.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../desktop/manifest.json manifest)
string(JSON minimum GET "${manifest}" minimumSystemVersion)
set(CMAKE_C_COMPILER_TARGET aarch64-macos.${minimum})
set(CMAKE_CXX_COMPILER_TARGET aarch64-macos.${minimum})
set(CMAKE_AR ${tools}/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${tools}/ranlib CACHE FILEPATH "")
# No SDK folder: the compiler carries its own headers and libSystem stubs.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")

set(ORVANE_MAC_CROSS_CHECK ON CACHE BOOL "Build for the Mac toolchain check")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

// The first macOS version of an Apple declaration, as Apple's documentation
// gives it, on our own declarations of the GNUstep check. Clang keeps the
// attribute on a Linux target without acting on it; the declaration table
// test reads it back.
#pragma once

#define ORVANE_MACOS(version) __attribute__((availability(macos, introduced = version)))

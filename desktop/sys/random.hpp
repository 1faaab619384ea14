// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#pragma once

#include <cstddef>
#include <span>

namespace orvane::sys {

// Fills `bytes` from the system's cryptographically secure generator.
// Returns 0 or an error number.
int random_bytes(std::span<std::byte> bytes);

}  // namespace orvane::sys

// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#pragma once

#include <optional>
#include <string>

namespace orvane::sys {

// The path of the running executable as the system reports it, or nothing
// when the system cannot tell.
std::optional<std::string> executable_path();

}  // namespace orvane::sys

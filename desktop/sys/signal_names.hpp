// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
#pragma once

#include <optional>
#include <string_view>

namespace orvane::sys {

// The name of a signal by this system's numbering, "SIGKILL" for SIGKILL,
// or nothing for a number that names no signal here (real-time signals
// included).
std::optional<std::string_view> signal_name(int signal);

}  // namespace orvane::sys

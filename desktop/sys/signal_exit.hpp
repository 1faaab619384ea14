// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Ending this process as a signal ends it, so that its parent sees the cause.
#pragma once

#include <signal.h>

#include <array>

namespace orvane::sys {

// The signals that ask the app to end in an orderly way: TERM (kill, logout,
// a service manager), INT (Ctrl+C in its terminal), HUP (its terminal closed).
inline constexpr std::array<int, 3> ENDING_SIGNALS{SIGTERM, SIGINT, SIGHUP};

// Restores the signal's default action, unblocks it and raises it again;
// should the process outlive that, it exits with 128 + the signal's number.
[[noreturn]] void exit_by_signal(int signal);

}  // namespace orvane::sys

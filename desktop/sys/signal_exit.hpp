// Generic POSIX code only: what Linux or macOS alone has lives in the *_linux.cpp and *_macos.cpp files.
// Ending this process as a signal ends it, so that its parent sees the cause.
#pragma once

#include <signal.h>

#include <array>
#include <span>

namespace orvane::sys {

// The signals that ask the app to end in an orderly way: TERM (kill, logout,
// a service manager), INT (Ctrl+C in its terminal), HUP (its terminal closed).
inline constexpr std::array<int, 3> ENDING_SIGNALS{SIGTERM, SIGINT, SIGHUP};

// Restores the signal's default action, unblocks it and raises it again;
// should the process outlive that, it exits with 128 + the signal's number.
[[noreturn]] void exit_by_signal(int signal);

// Unblocks `signals` in the calling thread; the threads it makes afterwards
// inherit its mask. (A blocked mask survives exec, so a process may start
// with signals blocked that it relies on.) Returns 0 or the error number.
int unblock_signals(std::span<const int> signals);

}  // namespace orvane::sys

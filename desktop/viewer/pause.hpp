// A pause that a stop request cuts short.
#pragma once

#include <chrono>
#include <stop_token>
#include <string_view>

namespace orvane {

// The failure a step of the start gives back when it was asked to stop; it is
// never shown.
inline constexpr std::string_view STARTUP_STOPPED = "the start was stopped";

// Sleeps for `duration` unless `stop` is requested first (or already).
// True when the whole pause passed, false when it was stopped.
bool pause_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop);

}  // namespace orvane

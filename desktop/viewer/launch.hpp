// Starting the viewer as a child process.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "viewer/child.hpp"
#include "viewer/rules/viewer_launch.hpp"
#include "viewer/runtime.hpp"

namespace orvane {

inline constexpr std::string_view LAUNCH_FAILURE_PREFIX = "Could not launch the Orvane CLI viewer: ";

// Starts the child with its standard streams on the null device.
std::expected<ChildProcess, std::string> start_viewer(const ViewerLaunch& launch);

// Resolves the runtime, forms the search path and the assets directory, and
// starts the viewer on `port`.
std::expected<ChildProcess, std::string> launch_viewer(std::uint16_t port);

}  // namespace orvane

// Starting the viewer as a child process.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/child.hpp"
#include "viewer/rules/viewer_launch.hpp"
#include "viewer/start_inputs.hpp"

namespace orvane {

inline constexpr std::string_view LAUNCH_FAILURE_PREFIX = "Could not launch the Orvane CLI viewer: ";

// Starts the child with its standard streams on the null device and
// `inherited` ("NAME=value") with the launch's changes as its environment,
// tied to this process's life: by the parent-death signal on Linux, on macOS
// by an OrphanGuard, the program `guard_program` (none given, or none that
// starts: the viewer runs unguarded).
std::expected<ChildProcess, std::string> start_viewer(const ViewerLaunch& launch,
                                                      const std::vector<std::string>& inherited,
                                                      const std::optional<std::string>& guard_program = std::nullopt);

// Resolves the runtime, forms the search path and the assets directory from
// `inputs`, and starts the viewer on `port` with the inputs' environment.
std::expected<ChildProcess, std::string> launch_viewer(const StartInputs& inputs, std::uint16_t port);

}  // namespace orvane

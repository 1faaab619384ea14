// Starting the viewer as a child process.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/child.hpp"
#include "viewer/runtime.hpp"

namespace orvane {

inline constexpr std::string_view APP_VERSION = ORVANE_VERSION;
inline constexpr std::string_view LAUNCH_FAILURE_PREFIX = "Could not launch the Orvane CLI viewer: ";

// How to start one viewer: the program, its whole argv, and the changes to
// the inherited environment.
struct ViewerLaunch {
    std::string program;
    std::vector<std::string> arguments;  // argv[0] is the program as resolved
    std::vector<std::pair<std::string, std::string>> environment_changes;
};

ViewerLaunch viewer_launch(const CliRuntime& runtime, std::uint16_t port, const std::optional<std::string>& search_path,
                           const std::optional<std::string>& pglite_assets);

// The inherited environment with the changes applied: a changed variable
// keeps its place, a new one goes at the end.
std::vector<std::string> apply_environment_changes(std::vector<std::string> environment,
                                                   const std::vector<std::pair<std::string, std::string>>& changes);

// Starts the child with its standard streams on the null device.
std::expected<ChildProcess, std::string> start_viewer(const ViewerLaunch& launch);

// Resolves the runtime, forms the search path and the assets directory, and
// starts the viewer on `port`.
std::expected<ChildProcess, std::string> launch_viewer(std::uint16_t port);

}  // namespace orvane
